/*
 * Reads a file through a raw descriptor opened read-only and close-on-exec, which the source
 * closes when it is destroyed. A read interrupted by a signal is retried, and the first other
 * failure is kept and returned on every later call.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "gff/byte_source.hpp"
#include "util/os_error.hpp"

namespace tessaly::gff {
namespace {

class FileSource final : public ByteSource {
public:
    explicit FileSource(int fd) : fd_(fd) {}
    ~FileSource() override { ::close(fd_); }
    FileSource(const FileSource&) = delete;
    FileSource& operator=(const FileSource&) = delete;

    ReadResult read(std::span<char> into) override {
        if (!error_.empty()) return {0, error_};
        for (;;) {
            const ssize_t n = ::read(fd_, into.data(), into.size());
            if (n >= 0) return {static_cast<std::size_t>(n), {}};
            if (errno == EINTR) continue;
            error_ = util::os_error_text(errno);
            return {0, error_};
        }
    }

private:
    int fd_;
    std::string error_;
};

}  // namespace

OpenResult<ByteSource> open_file(const std::filesystem::path& path) {
    // O_CLOEXEC keeps this descriptor out of child processes such as a spawned xz.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return OpenError{errno, "open"};
    return std::make_unique<FileSource>(fd);
}

}  // namespace tessaly::gff
