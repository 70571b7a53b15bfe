#pragma once
// An output file written through a buffer of 8192 bytes. Created, or
// truncated when it exists, with permission bits 0666 before the umask.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tessaly::util {

class BufferedFile {
public:
    // Creates the file; the errno value on failure.
    [[nodiscard]] static std::optional<BufferedFile> create(const std::filesystem::path& path, int& error);
    // Creates the file only when nothing is at `path` (EEXIST otherwise).
    [[nodiscard]] static std::optional<BufferedFile> create_new(const std::filesystem::path& path, int& error);

    // Removes an earlier file at `path` ahead of `create`, which then has
    // nothing to empty: emptying a file of hundreds of megabytes holds up the
    // creating thread, and closing a file emptied that way can wait for the
    // file system to start writing its new content out. Only a regular file
    // with no other name, that this process may write, is removed; anything
    // else (a symbolic link, a device, a pipe, a protected file) stays for
    // `create` to open as it is. Failures are ignored for the same reason.
    static void remove_earlier(const std::filesystem::path& path);
    // Whether `remove_earlier` would remove what is at `path`.
    [[nodiscard]] static bool may_remove_earlier(const std::filesystem::path& path);

    BufferedFile(BufferedFile&& other) noexcept;
    BufferedFile& operator=(BufferedFile&&) = delete;
    BufferedFile(const BufferedFile&) = delete;
    // Writes out what the buffer holds (errors ignored) and closes the file.
    ~BufferedFile();

    // Appends `text`; 0, or the errno value of a failed write.
    [[nodiscard]] int write(std::string_view text);
    // Writes out the buffer; 0 or the errno value.
    [[nodiscard]] int flush();
    // Writes out the buffer and closes the file: 0, or the errno value of
    // the first step that failed. The file is closed either way.
    [[nodiscard]] int close();
    // `close`, stopping on failure with "Failed to finish writing", `path`
    // (quoted) and the system's reason: a file cut short by a full disk or a
    // file-size limit must not end a run that reports success.
    void close_or_stop(const std::filesystem::path& path);

    // The stop message for a file that cannot be created: "Failed to open
    // path {:?} for writing".
    [[nodiscard]] static std::string create_failure(const std::filesystem::path& path);
    // The stop message of `close_or_stop`, for a file whose last step failed:
    // "Failed to finish writing {:?}: " and the system's reason.
    [[nodiscard]] static std::string finish_failure(const std::filesystem::path& path, int error);

private:
    // The buffer is reserved at the first write: making a file allocates
    // nothing (util/unfinished_files.hpp).
    explicit BufferedFile(int fd) : fd_(fd) {}
    [[nodiscard]] static std::optional<BufferedFile> open_for_writing(const std::filesystem::path& path, int flags,
                                                                      int& error);
    [[nodiscard]] int write_all(std::string_view bytes);

    static constexpr std::size_t CAPACITY = 8192;
    int fd_ = -1;
    std::string buffer_;
};

}  // namespace tessaly::util
