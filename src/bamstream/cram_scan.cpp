#include "bamstream/cram_scan.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <vector>

#include <zlib.h>

namespace tessaly::bamstream {
namespace {

constexpr std::size_t FILE_DEFINITION_BYTES = 26;  // "CRAM", version, file id

// Reads a file by offset through a small buffer, leaving the descriptor's
// own offset alone: htslib reads the same open file.
class OffsetReader {
public:
    explicit OffsetReader(int fd) : fd_(fd) {}

    bool get(std::uint8_t& out) {
        if (next_ == end_ && !fill()) return false;
        out = buffer_[next_++];
        return true;
    }
    // The offset of the next byte `get` gives.
    [[nodiscard]] std::uint64_t tell() const { return at_ - (end_ - next_); }
    void seek(std::uint64_t at) {
        at_ = at;
        next_ = end_ = 0;
    }

private:
    bool fill() {
        ssize_t got = 0;
        do {
            got = ::pread(fd_, buffer_.data(), buffer_.size(), static_cast<off_t>(at_));
        } while (got < 0 && errno == EINTR);
        if (got <= 0) return false;
        at_ += static_cast<std::uint64_t>(got);
        next_ = 0;
        end_ = static_cast<std::size_t>(got);
        return true;
    }

    int fd_;
    std::array<std::uint8_t, 4096> buffer_{};
    std::uint64_t at_ = 0;  // of the byte after the buffer's last
    std::size_t next_ = 0;
    std::size_t end_ = 0;
};

// Reads one container header, keeping its bytes for the checksum.
class HeaderReader {
public:
    explicit HeaderReader(OffsetReader& file) : file_(file) {}

    bool byte(std::uint8_t& out) {
        if (!file_.get(out)) return false;
        bytes_.push_back(out);
        return true;
    }

    bool int32(std::int32_t& out) {
        std::uint32_t value = 0;
        for (int i = 0; i < 4; ++i) {
            std::uint8_t b = 0;
            if (!byte(b)) return false;
            value |= std::uint32_t{b} << (8 * i);
        }
        out = static_cast<std::int32_t>(value);
        return true;
    }

    // ITF8, a 32-bit value in at most five bytes.
    bool itf8(std::int64_t& out) {
        std::uint64_t value = 0;
        if (!variable_length(4, value)) return false;
        out = static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
        return true;
    }

    // LTF8, a 64-bit value in at most nine bytes.
    bool ltf8(std::int64_t& out) {
        std::uint64_t value = 0;
        if (!variable_length(8, value)) return false;
        out = static_cast<std::int64_t>(value);
        return true;
    }

    [[nodiscard]] std::uint32_t checksum() const {
        return static_cast<std::uint32_t>(crc32(0, bytes_.data(), static_cast<uInt>(bytes_.size())));
    }
    void restart() { bytes_.clear(); }

private:
    // The leading 1 bits of the first byte count the bytes that follow (at
    // most `most`: 4 for ITF8, 8 for LTF8); the rest of its bits begin the
    // value. The fifth byte of an ITF8 gives only its low 4 bits.
    bool variable_length(int most, std::uint64_t& out) {
        std::uint8_t first = 0;
        if (!byte(first)) return false;
        int more = 0;
        while (more < most && (first & (0x80 >> more))) ++more;
        std::uint64_t value = more >= 7 ? 0 : first & (0xFF >> (more + 1));
        if (most == 4 && more == 4) value = first & 0x0F;
        for (int i = 0; i < more; ++i) {
            std::uint8_t b = 0;
            if (!byte(b)) return false;
            value = most == 4 && i == 3 ? (value << 4) | (b & 0x0F) : (value << 8) | b;
        }
        out = value;
        return true;
    }

    OffsetReader& file_;
    std::vector<std::uint8_t> bytes_;
};

struct Container {
    std::int64_t length = 0;  // bytes of blocks after the header
    std::int64_t records = 0;
    bool end_of_file = false;  // the empty container that closes the file
};

std::optional<Container> read_container(HeaderReader& in) {
    in.restart();
    Container container;
    std::int32_t length = 0;
    std::int64_t reference = 0, start = 0, span = 0, counter = 0, bases = 0, blocks = 0, landmarks = 0;
    if (!in.int32(length) || length < 0 || !in.itf8(reference) || !in.itf8(start) || !in.itf8(span) ||
        !in.itf8(container.records) || !in.ltf8(counter) || !in.ltf8(bases) || !in.itf8(blocks) ||
        !in.itf8(landmarks) || landmarks < 0) {
        return std::nullopt;
    }
    for (std::int64_t i = 0, landmark = 0; i < landmarks; ++i) {
        if (!in.itf8(landmark)) return std::nullopt;
    }
    const std::uint32_t expected = in.checksum();
    std::int32_t stored = 0;
    if (!in.int32(stored) || static_cast<std::uint32_t>(stored) != expected) return std::nullopt;
    container.length = length;
    container.end_of_file = reference == -1 && container.records == 0 && blocks == 1 && landmarks == 0;
    return container;
}

}  // namespace

std::optional<std::int64_t> cram_record_count(int fd) {
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
    const auto size = static_cast<std::uint64_t>(status.st_size);
    OffsetReader file(fd);
    std::uint8_t definition[FILE_DEFINITION_BYTES];
    for (std::uint8_t& byte : definition) {
        if (!file.get(byte)) return std::nullopt;
    }
    if (definition[0] != 'C' || definition[1] != 'R' || definition[2] != 'A' || definition[3] != 'M' ||
        definition[4] != 3) {
        return std::nullopt;
    }
    // Containers up to the end of the file, the last one the end-of-file
    // container (a file whose header was rewritten may hold two).
    HeaderReader in(file);
    std::int64_t records = 0;
    bool closed = false;
    for (std::uint64_t at = FILE_DEFINITION_BYTES; at < size;) {
        const auto container = read_container(in);
        if (!container || static_cast<std::uint64_t>(container->length) > size) return std::nullopt;
        records += container->records;
        closed = container->end_of_file;
        at = file.tell() + static_cast<std::uint64_t>(container->length);
        if (at > size) return std::nullopt;
        file.seek(at);
    }
    if (!closed) return std::nullopt;
    return records;
}

}  // namespace tessaly::bamstream
