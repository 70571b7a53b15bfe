#pragma once
// One alignment input (SAM, BAM or CRAM) opened through htslib, with its own
// parsed header.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "bamstream/bam_block_reader.hpp"
#include "bamstream/hts_handles.hpp"
#include "bamstream/record_batch.hpp"
#include "util/resolved_name.hpp"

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
    // What `open` found: the htslib file with its header, and for a file the
    // program opened, the descriptor htslib reads (owned by the file).
    struct Opened {
        HtsFilePtr file;
        HeaderPtr header;
        int descriptor = -1;
        std::optional<util::FileIdentity> identity;
    };

    // Opens an input name (bamstream/input_source.hpp): standard input and
    // URLs through htslib; a file of this machine is opened here, once, and
    // htslib and the block reader read what was opened, so that the file read
    // is the one identified. The content must be SAM, BAM or CRAM with a
    // readable header. On failure: the reader error ("file not found: ..."
    // or "unable to open SAM/BAM/CRAM file at ...", the name in its display
    // form).
    [[nodiscard]] static std::variant<AlignmentReader, std::string> open(const std::filesystem::path& name);

    AlignmentReader(AlignmentReader&&) noexcept = default;
    // Assigning would end the thread pool before the file that runs on it.
    AlignmentReader& operator=(AlignmentReader&&) = delete;

    // The input's name as given to `open`.
    [[nodiscard]] const std::filesystem::path& name() const { return name_; }

    [[nodiscard]] bool is_cram() const { return cram_; }

    // What the input reads, when it is a file of this machine or standard
    // input: what no output of the run may be.
    [[nodiscard]] const std::optional<util::FileIdentity>& identity() const { return identity_; }

    // "M" operations of CRAM records are split by their MD tag: CRAM keeps
    // no =/X operations.
    [[nodiscard]] MatchOps match_ops() const { return cram_ ? MatchOps::SplitByMd : MatchOps::AsRecorded; }

    // The header text as htslib holds it.
    [[nodiscard]] std::string header_text() const;

    // The reference names of the header in reference-id order (views into
    // the header, valid until `close`).
    [[nodiscard]] std::vector<std::string_view> reference_names() const;

    // Reads on with `threads` decompression threads (16 at most, so that
    // what an input holds in flight does not grow with -t); the library's
    // error text on failure. A local BAM file is inflated on threads of its own
    // (`BamBlockReader`), and what that leaves to htslib is read on the
    // reading thread; other inputs on htslib's threads.
    [[nodiscard]] std::optional<std::string> set_threads(int threads);

    // Reads the next record into `record`. After damage that nothing can be
    // read past (a read failure of the file, a broken gzip stream, a damaged
    // CRAM container), the input ends.
    // With `Bases::Dropped` the record may come without its bases and
    // qualities (`l_qseq` 0), which saves copying them.
    [[nodiscard]] ReadStatus read(bam1_t* record, Bases bases = Bases::Kept);

    // What was wrong with the input; complete once `read` gave End, and
    // valid until `close`.
    [[nodiscard]] InputDamage damage() const;

    // Closes the input and ends its threads; the reader reads nothing after.
    void close();

private:
    AlignmentReader(std::filesystem::path name, Opened opened);

    // True when a read error leaves nothing readable after it.
    [[nodiscard]] bool damage_ends_input() const;
    // Gives htslib `threads` decompression threads.
    [[nodiscard]] std::optional<std::string> start_htslib_threads(int threads);
    // Reads a local BAM file's blocks on threads of its own; false when the
    // file cannot be opened for it.
    bool start_block_reader(int threads);
    // The next record from the block reader, or from htslib where it hands over.
    [[nodiscard]] ReadStatus read_blocks(bam1_t* record, Bases bases);
    // The next record from htslib.
    [[nodiscard]] ReadStatus read_htslib(bam1_t* record);

    // Declared before the file so that it outlives it: the file's threads
    // run on it until the file is closed.
    ThreadPoolPtr pool_;
    HtsFilePtr file_;
    HeaderPtr header_;
    std::filesystem::path name_;
    int descriptor_ = -1;  // of a file the program opened, which htslib reads; -1 for standard input or a URL
    std::optional<util::FileIdentity> identity_;
    bool cram_ = false;
    std::int64_t records_read_ = 0;
    std::int64_t read_errors_ = 0;
    bool ended_at_damage_ = false;
    std::optional<std::int64_t> expected_records_;  // a threaded CRAM's, counted beforehand
    std::unique_ptr<BamBlockReader> blocks_;        // while it reads the records
    // The BGZF stream that htslib decompresses on threads, if any.
    BGZF* threaded_bgzf_ = nullptr;
};

}  // namespace tessaly::bamstream
