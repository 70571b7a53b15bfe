/*
 * Wraps a POSIX file descriptor with a string buffer: `write` collects text, `flush` pushes it
 * out, and `close` or the destructor ends it. Every failure comes back as an errno value;
 * `close_or_stop` turns a failed close into a stop message.
 */
#include "util/buffered_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include <fmt/format.h>

#include "util/debug_form.hpp"
#include "util/os_error.hpp"
#include "util/stop.hpp"

namespace tessaly::util {

std::optional<BufferedFile> BufferedFile::create(const std::filesystem::path& path, int& error) {
    return open_for_writing(path, O_TRUNC, error);
}

std::optional<BufferedFile> BufferedFile::create_new(const std::filesystem::path& path, int& error) {
    return open_for_writing(path, O_EXCL, error);
}

std::optional<BufferedFile> BufferedFile::open_for_writing(const std::filesystem::path& path, int flags, int& error) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | flags, 0666);
    if (fd < 0) {
        error = errno;
        return std::nullopt;
    }
    // Reset so the caller's variable reads 0 after success.
    error = 0;
    return BufferedFile(fd);
}

void BufferedFile::remove_earlier(const std::filesystem::path& path) {
    if (may_remove_earlier(path)) (void)::unlink(path.c_str());
}

bool BufferedFile::may_remove_earlier(const std::filesystem::path& path) {
    struct stat status {};
    // lstat looks at a symbolic link itself, so a link fails the regular-file test and is never
    // removed.
    if (::lstat(path.c_str(), &status) != 0) return false;
    if (!S_ISREG(status.st_mode) || status.st_nlink != 1) return false;
    return ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0;
}

BufferedFile::BufferedFile(BufferedFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), buffer_(std::move(other.buffer_)) {}

BufferedFile::~BufferedFile() {
    if (fd_ < 0) return;
    (void)flush();
    ::close(fd_);
}

int BufferedFile::write_all(std::string_view bytes) {
    while (!bytes.empty()) {
        // A write may take fewer bytes than asked; the loop resumes after them and retries after
        // EINTR.
        const ssize_t written = ::write(fd_, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return 0;
}

int BufferedFile::flush() {
    const int error = write_all(buffer_);
    // Emptied whether the write succeeded or not.
    buffer_.clear();
    return error;
}

int BufferedFile::close() {
    int error = flush();
    // fd_ is already -1, so the destructor does nothing more; a close error is reported only when
    // the flush succeeded.
    if (::close(std::exchange(fd_, -1)) != 0 && error == 0) error = errno;
    return error;
}

void BufferedFile::close_or_stop(const std::filesystem::path& path) {
    if (const int error = close()) {
        stop(finish_failure(path, error));
    }
}

std::string BufferedFile::finish_failure(const std::filesystem::path& path, int error) {
    return fmt::format("Failed to finish writing {}: {}", debug_string(path), os_error_text(error));
}

std::string BufferedFile::create_failure(const std::filesystem::path& path) {
    return fmt::format("Failed to open path {} for writing", debug_string(path));
}

int BufferedFile::write(std::string_view text) {
    if (buffer_.capacity() < CAPACITY) buffer_.reserve(CAPACITY);
    // Example: with 8000 bytes held, 500 more flush the buffer and are then buffered; 10000 bytes
    // go straight to the file. Text exactly filling an empty buffer is kept.
    if (buffer_.size() + text.size() > CAPACITY) {
        if (const int error = flush()) return error;
        if (text.size() >= CAPACITY) return write_all(text);
    }
    buffer_ += text;
    return 0;
}

}  // namespace tessaly::util
