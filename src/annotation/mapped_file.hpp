#pragma once
// A regular file mapped read-only into memory, so that a large cache is read
// without copying it through buffers.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <span>

namespace tessaly::annotation::detail {

class MappedFile {
public:
    // The whole file mapped, or nothing when it cannot be (not a regular
    // file, empty, unreadable, no room): the caller then reads it as a stream.
    [[nodiscard]] static std::optional<MappedFile> open(const std::filesystem::path& path);

    MappedFile(MappedFile&& other) noexcept;
    MappedFile& operator=(MappedFile&&) = delete;
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;
    ~MappedFile();

    [[nodiscard]] std::span<const char> bytes() const { return {data_, size_}; }

private:
    MappedFile(const char* data, std::size_t size) : data_(data), size_(size) {}

    const char* data_ = nullptr;
    std::size_t size_ = 0;
};

}  // namespace tessaly::annotation::detail
