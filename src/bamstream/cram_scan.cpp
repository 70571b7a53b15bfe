#include "bamstream/cram_scan.hpp"

#include <cstdio>
#include <memory>
#include <vector>

#include <zlib.h>

namespace tessaly::bamstream {
namespace {

constexpr std::size_t FILE_DEFINITION_BYTES = 26;  // "CRAM", version, file id

struct FileCloser {
    void operator()(std::FILE* file) const noexcept { std::fclose(file); }
};

// Reads one container header, keeping its bytes for the checksum.
class HeaderReader {
public:
    explicit HeaderReader(std::FILE* file) : file_(file) {}

    bool byte(std::uint8_t& out) {
        const int c = std::getc(file_);
        if (c == EOF) return false;
        out = static_cast<std::uint8_t>(c);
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

    std::FILE* file_;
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

std::optional<std::int64_t> cram_record_count(const std::string& path) {
    const std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file || std::fseek(file.get(), 0, SEEK_END) != 0) return std::nullopt;
    const long size = std::ftell(file.get());
    unsigned char definition[FILE_DEFINITION_BYTES];
    if (size < 0 || std::fseek(file.get(), 0, SEEK_SET) != 0 ||
        std::fread(definition, 1, sizeof definition, file.get()) != sizeof definition) {
        return std::nullopt;
    }
    if (definition[0] != 'C' || definition[1] != 'R' || definition[2] != 'A' || definition[3] != 'M' ||
        definition[4] != 3) {
        return std::nullopt;
    }
    // Containers up to the end of the file, the last one the end-of-file
    // container (a file whose header was rewritten may hold two).
    HeaderReader in(file.get());
    std::int64_t records = 0;
    bool closed = false;
    for (long at = FILE_DEFINITION_BYTES; at < size;) {
        const auto container = read_container(in);
        if (!container || container->length > size) return std::nullopt;
        records += container->records;
        closed = container->end_of_file;
        if (std::fseek(file.get(), static_cast<long>(container->length), SEEK_CUR) != 0) return std::nullopt;
        at = std::ftell(file.get());
        if (at < 0 || at > size) return std::nullopt;
    }
    if (!closed) return std::nullopt;
    return records;
}

}  // namespace tessaly::bamstream
