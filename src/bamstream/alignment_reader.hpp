#pragma once
// One alignment input (SAM, BAM or CRAM) opened through htslib, with its own
// parsed header.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "bamstream/hts_handles.hpp"
#include "bamstream/record_batch.hpp"

namespace tessaly::bamstream {

// What one `read` gave.
enum class ReadStatus { Record, End, Truncated, Invalid };

// htslib's text for a read error: "truncated record in SAM/BAM/CRAM file", ...
[[nodiscard]] std::string_view read_error_text(ReadStatus status);

// What reading an input to its end found wrong with it.
struct InputDamage {
    std::int64_t unreadable_records = 0;  // read errors: each skipped one record or more
    // The input ended early: without its end-of-file marker (BAM, bgzipped
    // SAM, CRAM), or at damage that nothing after could be read past.
    bool truncated = false;

    [[nodiscard]] bool any() const { return unreadable_records > 0 || truncated; }
    bool operator==(const InputDamage&) const = default;
};

class AlignmentReader {
public:
    // Opens an input name: "-" and "/dev/stdin" read standard input; a name
    // that parses as a URL is handed to htslib in its normalised form; any
    // other name is a file path that must exist. The content must be SAM,
    // BAM or CRAM with a readable header. On failure: the reader error
    // ("file not found: ..." or "unable to open SAM/BAM/CRAM file at ...").
    [[nodiscard]] static std::variant<AlignmentReader, std::string> open(const std::string& name);

    AlignmentReader(AlignmentReader&&) noexcept = default;
    // Assigning would end the thread pool before the file that runs on it.
    AlignmentReader& operator=(AlignmentReader&&) = delete;

    // The input's name as given to `open`.
    [[nodiscard]] const std::string& name() const { return name_; }

    [[nodiscard]] bool is_cram() const { return cram_; }

    // "M" operations of CRAM records are split by their MD tag: CRAM keeps
    // no =/X operations.
    [[nodiscard]] MatchOps match_ops() const { return cram_ ? MatchOps::SplitByMd : MatchOps::AsRecorded; }

    // The header text as htslib holds it.
    [[nodiscard]] std::string header_text() const;

    // The reference names of the header in reference-id order (views into
    // the header, valid until `close`).
    [[nodiscard]] std::vector<std::string_view> reference_names() const;

    // Gives htslib `threads` decompression threads; the library's error text
    // on failure.
    [[nodiscard]] std::optional<std::string> set_threads(int threads);

    // Reads the next record into `record`. After damage that nothing can be
    // read past (a read failure of the file, a broken gzip stream, a damaged
    // CRAM container), the input ends.
    [[nodiscard]] ReadStatus read(bam1_t* record);

    // What was wrong with the input; complete once `read` gave End, and
    // valid until `close`.
    [[nodiscard]] InputDamage damage() const;

    // Closes the input and ends its threads; the reader reads nothing after.
    void close();

private:
    AlignmentReader(std::string name, bool local_file, HtsFilePtr file, HeaderPtr header);

    // True when a read error leaves nothing readable after it.
    [[nodiscard]] bool damage_ends_input() const;

    // Declared before the file so that it outlives it: the file's threads
    // run on it until the file is closed.
    ThreadPoolPtr pool_;
    HtsFilePtr file_;
    HeaderPtr header_;
    std::string name_;
    bool local_file_ = false;  // a path, not standard input or a URL
    bool cram_ = false;
    std::int64_t records_read_ = 0;
    std::int64_t read_errors_ = 0;
    bool ended_at_damage_ = false;
    std::optional<std::int64_t> expected_records_;  // a threaded CRAM's, counted beforehand
};

}  // namespace tessaly::bamstream
