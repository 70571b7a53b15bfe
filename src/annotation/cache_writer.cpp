#include "annotation/cache_format.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include <fmt/format.h>

#include "logging/logger.hpp"
#include "util/debug_form.hpp"
#include "util/stop.hpp"

namespace tessaly::annotation {

using types::IntervalMeta;
using types::TaggedIntervalMeta;
namespace {
constexpr std::string_view LOG_TARGET = "tessaly::types";

constexpr std::size_t TEXT_HEADER = 8;  // u64 byte count
constexpr std::uint32_t KNOWN_VARIANT = 0;
constexpr std::uint32_t OTHER_VARIANT = 1;

template <class Int>
void put_le(std::string& out, Int value) {
    using U = std::make_unsigned_t<Int>;
    auto bits = static_cast<U>(value);
    for (std::size_t i = 0; i < sizeof(Int); ++i) {
        out += static_cast<char>(bits & 0xFF);
        bits = static_cast<U>(bits >> 8);
    }
}

void put_text(std::string& out, std::string_view text) {
    put_le<std::uint64_t>(out, text.size());
    out += text;
}

// Writes through an 8192-byte buffer to a file descriptor.
class BufferedFile {
public:
    static constexpr std::size_t BUFFER_SIZE = 8192;

    explicit BufferedFile(int fd) : fd_(fd) { buffer_.reserve(BUFFER_SIZE); }
    ~BufferedFile() {
        if (fd_ >= 0) ::close(fd_);
    }
    BufferedFile(const BufferedFile&) = delete;
    BufferedFile& operator=(const BufferedFile&) = delete;

    // False when the data could not be written (errno tells why).
    [[nodiscard]] bool write(std::string_view data) {
        if (buffer_.size() + data.size() > BUFFER_SIZE && !flush()) return false;
        if (data.size() >= BUFFER_SIZE) return write_all(data);
        buffer_ += data;
        return true;
    }

    [[nodiscard]] bool flush() {
        const bool ok = write_all(buffer_);
        buffer_.clear();
        return ok;
    }

    // Flushes and closes; false when either failed.
    [[nodiscard]] bool finish() {
        bool ok = flush();
        const int fd = std::exchange(fd_, -1);
        if (::close(fd) != 0) ok = false;
        return ok;
    }

private:
    bool write_all(std::string_view data) {
        while (!data.empty()) {
            const ssize_t n = ::write(fd_, data.data(), data.size());
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            data.remove_prefix(static_cast<std::size_t>(n));
        }
        return true;
    }

    int fd_;
    std::string buffer_;
};

}  // namespace

std::size_t encoded_length(const TaggedIntervalMeta& record) {
    const IntervalMeta& m = record.meta;
    std::size_t length = 4 + 4 + TEXT_HEADER + m.rname.size() + TEXT_HEADER + m.id.size() + TEXT_HEADER +
                         m.feature.size() + 1;
    length += 1;
    if (m.gene_type) {
        const auto other = m.gene_type->other_text();
        length += 4 + (other ? TEXT_HEADER + other->size() : 4);
    }
    length += 1;
    if (m.tags) length += 8 + m.tags->size();
    return length;
}

void encode_payload(const TaggedIntervalMeta& record, std::string& out) {
    const IntervalMeta& m = record.meta;
    put_le<std::int32_t>(out, record.first);
    put_le<std::int32_t>(out, record.last);
    put_text(out, m.rname);
    put_text(out, m.id);
    put_text(out, m.feature);
    out += static_cast<char>(m.strand ? 1 : 0);
    if (!m.gene_type) {
        out += '\0';
    } else {
        out += '\1';
        if (const auto code = m.gene_type->known_code()) {
            put_le<std::uint32_t>(out, KNOWN_VARIANT);
            put_le<std::uint32_t>(out, static_cast<std::uint32_t>(*code));
        } else {
            put_le<std::uint32_t>(out, OTHER_VARIANT);
            put_text(out, *m.gene_type->other_text());
        }
    }
    if (!m.tags) {
        out += '\0';
    } else {
        out += '\1';
        put_le<std::uint64_t>(out, m.tags->size());
        const auto codes = m.tags->codes();
        out.append(reinterpret_cast<const char*>(codes.data()), codes.size());
    }
}

void write_serialized_intervals(const std::filesystem::path& path, const std::vector<TaggedIntervalMeta>& records) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) util::stop(fmt::format("Failed to open path {} for writing", util::debug_string(path)));
    BufferedFile file(fd);
    std::uint64_t total = 0;
    std::string length_bytes;
    std::string payload;
    for (const TaggedIntervalMeta& record : records) {
        const std::size_t length = encoded_length(record);
        payload.clear();
        payload.reserve(length);
        encode_payload(record, payload);
        length_bytes.clear();
        put_le<std::uint32_t>(length_bytes, static_cast<std::uint32_t>(length));
        if (!file.write(length_bytes))
            util::stop(fmt::format("Failed to write record lengths to file {}", util::debug_string(path)));
        if (!file.write(payload)) util::stop(fmt::format("Failure to write ivl {} of size {} to disk", total, length));
        total += 4 + length;
    }
    TLOG_INFO("Write {} bytes to disk at {}", total, util::display_path(path));
    // The last buffered bytes: a failure here would leave a cut-short cache.
    if (!file.finish())
        util::stop(fmt::format("Failed to finish writing {}: {}", util::debug_string(path), std::strerror(errno)));
}

}  // namespace tessaly::annotation
