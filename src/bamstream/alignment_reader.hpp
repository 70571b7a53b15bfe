#pragma once
// One alignment input (SAM, BAM or CRAM) opened through htslib, with its own
// parsed header.

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "bamstream/hts_handles.hpp"

namespace tessaly::bamstream {

// What one `read` gave.
enum class ReadStatus { Record, End, Truncated, Invalid };

// htslib's text for a read error: "truncated record in SAM/BAM/CRAM file", ...
[[nodiscard]] std::string_view read_error_text(ReadStatus status);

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

    // The header text as htslib holds it.
    [[nodiscard]] std::string header_text() const;

    // The reference names of the header in reference-id order (views into
    // the header, valid until `close`).
    [[nodiscard]] std::vector<std::string_view> reference_names() const;

    // Gives htslib `threads` decompression threads; the library's error text
    // on failure.
    [[nodiscard]] std::optional<std::string> set_threads(int threads);

    // Reads the next record into `record`.
    [[nodiscard]] ReadStatus read(bam1_t* record);

    // Closes the input and ends its threads; the reader reads nothing after.
    void close();

private:
    AlignmentReader(HtsFilePtr file, HeaderPtr header)
        : file_(std::move(file)), header_(std::move(header)) {}

    // Declared before the file so that it outlives it: the file's threads
    // run on it until the file is closed.
    ThreadPoolPtr pool_;
    HtsFilePtr file_;
    HeaderPtr header_;
};

}  // namespace tessaly::bamstream
