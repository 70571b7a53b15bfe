// Reading a binary annotation cache: plain, gzip (every member) or through `xz`.

#include <array>
#include <cstring>
#include <utility>

#include <fmt/format.h>

#include "annotation/cache_format.hpp"
#include "annotation/load.hpp"
#include "gff/byte_source.hpp"
#include "logging/logger.hpp"
#include "parallel/global_pool.hpp"
#include "parallel/huge_pages.hpp"
#include "parallel/run_beside.hpp"
#include "util/debug_form.hpp"
#include "util/os_error.hpp"
#include "util/stop.hpp"

namespace tessaly::annotation {
namespace {
constexpr std::string_view LOG_TARGET = "tessaly::annotation";

constexpr std::string_view REGENERATE =
    "Unexpected number of bytes. You may need to re-generate the binary annotation file.";

using detail::AnnotationBuilder;
using parallel::HugePageBytes;
// Nothing, or the error that ended the reading.
using ReadOutcome = std::optional<LoadError>;

std::int64_t length_prefix(const char* bytes) {
    std::uint32_t bits = 0;
    for (int i = 0; i < 4; ++i) bits |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << (8 * i);
    return static_cast<std::int32_t>(bits);  // read as signed, as the format says
}

// A piece of the data read in one go and cut into its whole records, which
// the pool decodes straight from these bytes. Decoding is most of the
// reading's work; reading and cutting cost a copy and a walk over the length
// prefixes. A record cut off at the end goes to the front of the next piece.
class RecordChunk {
public:
    // Large pieces: few system calls and hand-overs for a cache of hundreds of megabytes.
    static constexpr std::size_t BYTES = std::size_t{4} << 20;
    static constexpr std::size_t RECORDS_PER_TASK = 1024;

    [[nodiscard]] std::size_t size() const { return records_.size(); }

    // Decodes every payload into `slots`, one for each record, in order; on
    // the pool, and safe to run while another thread fills another chunk.
    void decode(std::span<types::INode> slots) {
        // Each task decodes a run of neighbouring records, which mostly
        // repeat each other's texts and so share them; it stops at its first
        // record that does not decode.
        const std::size_t tasks = (records_.size() + RECORDS_PER_TASK - 1) / RECORDS_PER_TASK;
        errors_.assign(tasks, std::nullopt);
        parallel::for_each_index(tasks, [this, slots](std::size_t task) {
            types::RecentTexts texts;
            const std::size_t end = std::min(records_.size(), (task + 1) * RECORDS_PER_TASK);
            for (std::size_t i = task * RECORDS_PER_TASK; i < end; ++i) {
                const Payload& payload = records_[i];
                auto decoded =
                    decode_payload(std::span<const char>(bytes_.data() + payload.offset, payload.size), texts);
                if (auto* record = std::get_if<types::TaggedIntervalMeta>(&decoded)) {
                    slots[i] = types::INode(record->first, record->last, std::move(record->meta));
                } else {
                    errors_[task] = Failed{i, std::move(std::get<DecodeError>(decoded))};
                    return;
                }
            }
        });
    }

    // After `decode`: the error of the first payload that did not decode, if any.
    [[nodiscard]] ReadOutcome first_error(const std::string& name) const {
        for (const auto& error : errors_)
            if (error)
                return LoadError::decode(fmt::format("{}: record at byte {}: {}", name, records_[error->record].at,
                                                     error->error.description));
        return std::nullopt;
    }

    // Why the records of this chunk are the last ones, if they are: the end
    // of the data, a failed read of a length prefix (a stop) or another failure.
    struct Ending {
        bool end_of_data = false;
        std::optional<std::string> stop_message;
        ReadOutcome failure;
        [[nodiscard]] bool ends_reading() const { return end_of_data || stop_message || failure; }
    };
    Ending ending;

private:
    friend class ChunkReader;

    struct Payload {
        std::uint64_t at;    // byte of the data where its length prefix starts
        std::size_t offset;  // where its bytes start in `bytes_`
        std::size_t size;
    };
    HugePageBytes bytes_{BYTES};
    std::size_t filled_ = 0;  // bytes_[0, filled_) hold data
    std::size_t whole_ = 0;   // bytes_[0, whole_) hold the whole records
    std::vector<Payload> records_ = reserved_records();
    struct Failed {
        std::size_t record;
        DecodeError error;
    };
    std::vector<std::optional<Failed>> errors_;  // the first of each decoding task

    // Room for the records of a chunk of typical ones (about a hundred bytes
    // each), so that the list seldom grows.
    static std::vector<Payload> reserved_records() {
        std::vector<Payload> records;
        records.reserve(BYTES / 64);
        return records;
    }
};

// Fills chunks with the data of a stream, in order, and cuts them into records.
class ChunkReader {
public:
    ChunkReader(std::unique_ptr<gff::ByteSource> source, const std::string& name)
        : source_(std::move(source)), name_(name) {}

    // Fills `chunk` with the data that follows `previous` (whose cut-off
    // record comes first) and cuts it into records, until it is full or the
    // data ends (the chunk's `ending` says why).
    void fill(RecordChunk& chunk, const RecordChunk* previous) {
        chunk.records_.clear();
        chunk.ending = {};
        chunk.filled_ = 0;
        if (previous != nullptr) {
            const std::size_t tail = previous->filled_ - previous->whole_;
            if (chunk.bytes_.size() < previous->bytes_.size()) chunk.bytes_.grow(previous->bytes_.size(), 0);
            std::memcpy(chunk.bytes_.data(), previous->bytes_.data() + previous->whole_, tail);
            chunk.filled_ = tail;
        }
        for (;;) {
            read_into(chunk);
            cut(chunk);
            if (!chunk.records_.empty() || chunk.ending.ends_reading()) return;
            // Not even the first record fits: it is longer than the room. The
            // room doubles with the data actually read, so a damaged length
            // cannot claim more memory than the data holds.
            chunk.bytes_.grow(2 * chunk.bytes_.size(), chunk.filled_);
        }
    }

    [[nodiscard]] std::uint64_t consumed() const { return consumed_; }

private:
    // Reads until the chunk is full, or the data ends or fails.
    void read_into(RecordChunk& chunk) {
        while (!at_end_ && !read_error_ && chunk.filled_ < chunk.bytes_.size()) {
            const gff::ReadResult r = source_->read(chunk.bytes_.span().subspan(chunk.filled_));
            if (r.failed())
                read_error_ = r.error;
            else if (r.count == 0)
                at_end_ = true;
            else
                chunk.filled_ += r.count;
        }
    }

    // Lists the whole records of the chunk's data; says why the data ends
    // where it does when it ends there.
    void cut(RecordChunk& chunk) {
        RecordChunk::Ending& ending = chunk.ending;
        std::size_t at = 0;
        for (;;) {
            const std::size_t left = chunk.filled_ - at;
            if (left < 4) {
                if (read_error_) {  // the failed read was one of a length prefix
                    std::string described;
                    util::debug_append(described, fmt::format("{}: {}", name_, *read_error_));
                    ending.stop_message = fmt::format("Error thrown: {}", described);
                } else if (at_end_) {  // 0 to 3 bytes left: the records are complete
                    ending.end_of_data = true;
                }
                break;
            }
            const std::int64_t length = length_prefix(chunk.bytes_.data() + at);
            if (length < 0) {
                ending.failure = LoadError::decode(
                    fmt::format("negative record length {} at byte {} of {}", length, consumed_, name_));
                break;
            }
            const auto size = static_cast<std::size_t>(length);
            if (left - 4 < size) {
                if (read_error_)
                    ending.failure = LoadError::read(fmt::format("{}: {}", name_, *read_error_));
                else if (at_end_)
                    ending.failure =
                        LoadError::read(fmt::format("{}: record at byte {} needs {} bytes, the data ends after {}",
                                                    name_, consumed_, size, left - 4));
                break;
            }
            chunk.records_.push_back({consumed_, at + 4, size});
            at += 4 + size;
            consumed_ += 4 + size;
        }
        chunk.whole_ = at;
    }

    std::unique_ptr<gff::ByteSource> source_;
    const std::string& name_;
    std::uint64_t consumed_ = 0;  // bytes of the data in whole records so far
    bool at_end_ = false;
    std::optional<std::string> read_error_;
};

// The plain and gzip branches: the data read a chunk at a time, the next
// chunk read while the pool decodes the last one. Whatever ends the reading
// (the end, a read error, a bad length) is acted on only after the records
// before it are decoded, so a damaged record is reported before anything
// that follows it.
ReadOutcome read_streamed(std::unique_ptr<gff::ByteSource> source, const std::string& name,
                          AnnotationBuilder& records) {
    ChunkReader reader(std::move(source), name);
    std::array<RecordChunk, 2> chunks;
    reader.fill(chunks[0], nullptr);
    // The records before the current chunk's: decoded, and taken by the build
    // while the pool decodes the current chunk.
    std::size_t decoded = 0;
    for (std::size_t current = 0;; current = 1 - current) {
        RecordChunk& chunk = chunks[current];
        RecordChunk& next = chunks[1 - current];
        const std::span<types::INode> slots = records.add_room(chunk.size());
        parallel::run_beside([&] { chunk.decode(slots); },
                             [&] {
                                 if (!chunk.ending.ends_reading()) reader.fill(next, &chunk);
                                 records.commit_room(decoded);
                             });
        if (auto decode_failure = chunk.first_error(name)) return decode_failure;
        decoded += chunk.size();
        if (chunk.ending.stop_message) util::stop(*chunk.ending.stop_message);
        if (chunk.ending.failure) return std::move(chunk.ending.failure);
        if (chunk.ending.end_of_data) break;
    }
    records.commit_room(decoded);
    TLOG_TRACE("Read {} bytes", reader.consumed());
    return std::nullopt;
}

// The xz branch: the whole decompressed cache in memory, decoded in place.
// Damaged data stops the program, naming the file.
ReadOutcome read_xz(const std::filesystem::path& path, const std::string& name, AnnotationBuilder& records) {
    TLOG_DEBUG("Loading annotations from xz-compressed file at path {}", util::debug_string(path));
    std::error_code ec;
    if (!std::filesystem::exists(path, ec))
        return LoadError::annotation_io(
            AnnotationIOError{fmt::format("path {} does not exist", util::debug_string(path))});
    auto opened = gff::open_xz(path, gff::XzErrors::Discard);
    if (const auto* error = std::get_if<gff::OpenError>(&opened)) return LoadError::os(error->code, error->context);
    gff::ByteSource& in = *std::get<0>(opened);
    std::string data;
    std::vector<char> block(RecordChunk::BYTES);
    for (;;) {
        const gff::ReadResult r = in.read(block);
        if (r.failed()) util::stop(fmt::format("Failed to read binary annotation file {}: {}", name, r.error));
        if (r.count == 0) break;
        data.append(block.data(), r.count);
    }

    types::RecentTexts texts;
    std::size_t offset = 0;
    while (offset < data.size()) {
        if (data.size() - offset < 4)
            util::stop(
                fmt::format("{}: {} stray bytes after the last record of {}", REGENERATE, data.size() - offset, name));
        const std::int64_t length = length_prefix(data.data() + offset);
        if (length < 0 || static_cast<std::uint64_t>(length) > data.size() - offset - 4)
            util::stop(fmt::format("{}: record length {} at byte {} runs past the end of {}", REGENERATE, length,
                                   offset, name));
        auto decoded =
            decode_payload(std::span<const char>(data.data() + offset + 4, static_cast<std::size_t>(length)), texts);
        if (auto* error = std::get_if<DecodeError>(&decoded))
            util::stop(fmt::format("{}: {}", REGENERATE, error->description));
        records.add(std::move(std::get<types::TaggedIntervalMeta>(decoded)));
        offset += 4 + static_cast<std::size_t>(length);
    }
    return std::nullopt;
}

}  // namespace

Outcome<Annotation> load_binary_annotation(const std::filesystem::path& path) {
    TLOG_DEBUG("Loading binary annot from {}", util::debug_string(path));
    const std::string name = util::display_path(path);
    // Records go straight into the build, without a list of them all.
    AnnotationBuilder builder;
    ReadOutcome failure;
    if (name.ends_with(".xz")) {
        failure = read_xz(path, name, builder);
    } else {
        const bool gzip = name.ends_with(".gz");
        // Every record takes at least this many bytes of the file; room reserved
        // ahead is only address space until records fill it.
        constexpr std::uintmax_t MIN_RECORD_BYTES = 4 + 35 + 3;
        std::error_code ec;
        if (const auto size = std::filesystem::file_size(path, ec); !ec && !gzip)
            builder.reserve(static_cast<std::size_t>(size / MIN_RECORD_BYTES));
        auto opened = gzip ? gff::open_gzip(path) : gff::open_file(path);
        if (const auto* error = std::get_if<gff::OpenError>(&opened))
            util::stop(fmt::format("Failed to open binary annotation file {}: {}", util::debug_string(path),
                                   util::os_error_text(error->code)));
        failure = read_streamed(std::move(std::get<0>(opened)), name, builder);
    }
    if (failure) return *std::move(failure);
    stop_if_no_records(builder.count(), path);
    return std::move(builder).finish(false);
}

}  // namespace tessaly::annotation
