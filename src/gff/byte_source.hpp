#pragma once
// The byte streams that GTF rows and cache records are read from: a plain
// file, a gzip decoder over a file, and the output of the program `xz`.

#include <cstddef>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <variant>

namespace tessaly::gff {

// The result of one read: a byte count (0 at the end of the data) or the text
// of a read error, which also names the file.
struct ReadResult {
    std::size_t count = 0;
    std::string error;  // empty unless the read failed

    [[nodiscard]] bool failed() const { return !error.empty(); }
};

class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Fills the front of `into` with the next bytes. A source that reported an
    // error or the end keeps reporting it.
    [[nodiscard]] virtual ReadResult read(std::span<char> into) = 0;
};

// An error of opening a source: the errno value and what failed.
struct OpenError {
    int code = 0;
    std::string context;
};

template <class T>
using OpenResult = std::variant<std::unique_ptr<T>, OpenError>;

// A plain file, or standard input when opened from an fd it does not own.
[[nodiscard]] OpenResult<ByteSource> open_file(const std::filesystem::path& path);

// A gzip file, decoded member after member until the file ends (like
// `gzip -dc`). Damaged data, or data that is not gzip at all, is a read error.
[[nodiscard]] OpenResult<ByteSource> open_gzip(const std::filesystem::path& path);

// What `xz` does with its standard input and error: share ours (its messages
// reach the user), or have none (its messages are dropped).
enum class XzErrors { Inherit, Discard };

// The standard output of `xz -dc path`, started without a shell (an argument
// vector, looked up on the search path); a missing `xz` is an OpenError. At
// the end of its output the child is waited for, and an exit other than 0 is
// a read error. A child still running when the source is dropped is waited
// for too.
[[nodiscard]] OpenResult<ByteSource> open_xz(const std::filesystem::path& path);
[[nodiscard]] OpenResult<ByteSource> open_xz(const std::filesystem::path& path, XzErrors errors);

}  // namespace tessaly::gff
