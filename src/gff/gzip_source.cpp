#include <zlib.h>

#include <array>
#include <cstring>
#include <utility>

#include "gff/byte_source.hpp"
#include "logging/logger.hpp"
#include "util/debug_form.hpp"

namespace tessaly::gff {
namespace {
constexpr std::string_view LOG_TARGET = "tessaly::annotation";

// 32 KiB of compressed input at a time.
constexpr std::size_t INPUT_BUFFER = 32 * 1024;
// windowBits for gzip framing only: other data is an error, not passed through.
constexpr int GZIP_ONLY = 15 + 16;

// Decodes a gzip file member after member, as `gzip -dc` does (bgzip output
// is many members). Bytes after a member that do not start another member
// are ignored with a warning, like gzip's "trailing garbage".
class GzipSource final : public ByteSource {
public:
    GzipSource(std::unique_ptr<ByteSource> file, std::string display)
        : file_(std::move(file)), display_(std::move(display)) {}
    ~GzipSource() override {
        if (initialised_) inflateEnd(&stream_);
    }
    GzipSource(const GzipSource&) = delete;
    GzipSource& operator=(const GzipSource&) = delete;

    [[nodiscard]] bool init() {
        stream_ = z_stream{};
        initialised_ = inflateInit2(&stream_, GZIP_ONLY) == Z_OK;
        return initialised_;
    }

    ReadResult read(std::span<char> into) override {
        if (!error_.empty()) return {0, error_};
        if (finished_ || into.empty()) return {0, {}};
        stream_.next_out = reinterpret_cast<Bytef*>(into.data());
        stream_.avail_out = static_cast<uInt>(into.size());
        while (stream_.avail_out == into.size()) {
            if (stream_.avail_in == 0 && !fill_input()) break;
            if (stream_.avail_in == 0) {
                // End of the file: fine between members, truncation inside one.
                if (in_member_) return fail("unexpected end of gzip data");
                finished_ = true;
                break;
            }
            if (!in_member_ && seen_member_) {
                if (!ensure_two_pending()) return {0, error_};
                if (!starts_member()) {
                    TLOG_WARN("Ignoring trailing data after the last gzip member of {}", display_);
                    finished_ = true;
                    break;
                }
            }
            // A first member must be gzip: inflate reports a bad header itself.
            seen_member_ = true;
            in_member_ = true;
            const int rc = inflate(&stream_, Z_NO_FLUSH);
            if (rc == Z_STREAM_END) {
                in_member_ = false;
                inflateReset(&stream_);
            } else if (rc != Z_OK && rc != Z_BUF_ERROR) {
                return fail(std::string("invalid gzip data: ") + (stream_.msg ? stream_.msg : zError(rc)));
            }
        }
        if (!error_.empty()) return {0, error_};
        return {into.size() - stream_.avail_out, {}};
    }

private:
    ReadResult fail(std::string message) {
        error_ = std::move(message);
        return {0, error_};
    }

    // Refills the input buffer; false after a read error of the file.
    bool fill_input() {
        const ReadResult r = file_->read(input_);
        if (r.failed()) {
            fail(r.error);
            return false;
        }
        stream_.next_in = reinterpret_cast<Bytef*>(input_.data());
        stream_.avail_in = static_cast<uInt>(r.count);
        return true;
    }

    // Makes two bytes pending when only one is and the file has more; false
    // after a read error.
    bool ensure_two_pending() {
        if (stream_.avail_in != 1) return true;
        input_[0] = static_cast<char>(stream_.next_in[0]);
        const ReadResult r = file_->read(std::span<char>(input_).subspan(1));
        if (r.failed()) {
            fail(r.error);
            return false;
        }
        stream_.next_in = reinterpret_cast<Bytef*>(input_.data());
        stream_.avail_in = static_cast<uInt>(1 + r.count);
        return true;
    }

    // True when the pending input begins with the gzip magic bytes.
    [[nodiscard]] bool starts_member() const {
        return stream_.avail_in >= 2 && stream_.next_in[0] == 0x1f && stream_.next_in[1] == 0x8b;
    }

    std::unique_ptr<ByteSource> file_;
    std::string display_;
    z_stream stream_{};
    bool initialised_ = false;
    bool in_member_ = false;
    bool seen_member_ = false;
    bool finished_ = false;
    std::string error_;
    std::array<char, INPUT_BUFFER> input_{};
};

}  // namespace

OpenResult<ByteSource> open_gzip(const std::filesystem::path& path) {
    auto file = open_file(path);
    if (auto* e = std::get_if<OpenError>(&file)) return *e;
    auto source = std::make_unique<GzipSource>(std::move(std::get<0>(file)), util::display_path(path));
    if (!source->init()) return OpenError{ENOMEM, "inflateInit2"};
    return source;
}

}  // namespace tessaly::gff
