// Reading a binary annotation cache: plain, gzip (every member) or through `xz`.

#include <array>
#include <exception>
#include <cstring>
#include <utility>

#include <fmt/format.h>
#include <tbb/task_group.h>

#include "annotation/load.hpp"
#include "gff/byte_source.hpp"
#include "logging/logger.hpp"
#include "parallel/global_pool.hpp"
#include "types/cache.hpp"
#include "util/debug_form.hpp"
#include "util/stop.hpp"

namespace tessaly::annotation {
namespace {
constexpr std::string_view LOG_TARGET = "tessaly::annotation";

// Large blocks: few system calls for a cache of hundreds of megabytes.
constexpr std::size_t READ_BUFFER = std::size_t{256} << 10;
constexpr std::string_view REGENERATE = "Unexpected number of bytes. You may need to re-generate the binary annotation file.";

using detail::AnnotationBuilder;
// Nothing, or the error that ended the reading.
using ReadOutcome = std::optional<LoadError>;

// Reads through a buffer of READ_BUFFER bytes; reports the source's errors.
class BufferedSource {
public:
    explicit BufferedSource(std::unique_ptr<gff::ByteSource> source) : source_(std::move(source)) {}

    // Fills `into` completely; returns the bytes read (fewer at the end of the
    // data), or the error text of a failed read.
    std::variant<std::size_t, std::string> read_exact(std::span<char> into) {
        std::size_t done = 0;
        while (done < into.size()) {
            if (pos_ == len_) {
                const gff::ReadResult r = source_->read(buffer_);
                if (r.failed()) return r.error;
                pos_ = 0;
                len_ = r.count;
                if (len_ == 0) break;
            }
            const std::size_t n = std::min(len_ - pos_, into.size() - done);
            std::memcpy(into.data() + done, buffer_.data() + pos_, n);
            pos_ += n;
            done += n;
        }
        return done;
    }

private:
    std::unique_ptr<gff::ByteSource> source_;
    std::vector<char> buffer_ = std::vector<char>(READ_BUFFER);
    std::size_t pos_ = 0;
    std::size_t len_ = 0;
};

std::int64_t length_prefix(const char* bytes) {
    std::uint32_t bits = 0;
    for (int i = 0; i < 4; ++i) bits |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << (8 * i);
    return static_cast<std::int32_t>(bits);  // read as signed, as the format says
}

// Payloads read ahead and decoded together on the pool; their records are
// then added in file order. Decoding is most of the reading's work.
class PayloadBatch {
public:
    static constexpr std::size_t RECORDS = 32768;
    static constexpr std::size_t BYTES = std::size_t{8} << 20;
    // A payload longer than this (real ones take about a hundred bytes) is
    // taken into an empty batch only, so that the room a damaged length
    // claims is not reserved before the records ahead of it are decoded.
    static constexpr std::size_t ALONE = std::size_t{64} << 10;
    static constexpr std::size_t RECORDS_PER_TASK = 1024;

    void clear() {
        bytes_.clear();
        records_.clear();
        ending = {};
    }
    [[nodiscard]] bool empty() const { return records_.empty(); }
    [[nodiscard]] bool full() const { return records_.size() == RECORDS || bytes_.size() >= BYTES; }

    // Room for a payload of `size` bytes at the end of the batch.
    std::span<char> room(std::size_t size) {
        bytes_.resize(bytes_.size() + size);
        return {bytes_.data() + bytes_.size() - size, size};
    }
    // Takes the payload last given room as a record starting at byte `at` of the data.
    void keep(std::uint64_t at, std::size_t size) { records_.push_back({at, bytes_.size() - size, size}); }

    // Decodes every payload into `slots`, one for each record, in order; on
    // the pool, and safe to run while another thread fills another batch.
    void decode(std::span<types::INode> slots) {
        errors_.assign(records_.size(), std::nullopt);
        // Each task decodes a run of neighbouring records, which mostly
        // repeat each other's texts and so share them.
        const std::size_t tasks = (records_.size() + RECORDS_PER_TASK - 1) / RECORDS_PER_TASK;
        parallel::for_each_index(tasks, [this, slots](std::size_t task) {
            types::RecentTexts texts;
            const std::size_t end = std::min(records_.size(), (task + 1) * RECORDS_PER_TASK);
            for (std::size_t i = task * RECORDS_PER_TASK; i < end; ++i) {
                const Payload& payload = records_[i];
                auto decoded =
                    types::decode_payload(std::span<const char>(bytes_.data() + payload.offset, payload.size), texts);
                if (auto* record = std::get_if<types::TaggedIntervalMeta>(&decoded))
                    slots[i] = types::INode(record->first, record->last, std::move(record->meta));
                else
                    errors_[i] = std::move(std::get<types::DecodeError>(decoded));
            }
        });
    }

    // After `decode`: the error of the first payload that did not decode, if any.
    [[nodiscard]] ReadOutcome first_error(const std::string& name) const {
        for (std::size_t i = 0; i < records_.size(); ++i)
            if (errors_[i])
                return LoadError::decode(
                    fmt::format("{}: record at byte {}: {}", name, records_[i].at, errors_[i]->description));
        return std::nullopt;
    }

    [[nodiscard]] std::size_t size() const { return records_.size(); }

    // Why the filling of this batch stopped short of full, if it did: the end
    // of the data, a failed read of a length prefix (a stop) or another failure.
    struct Ending {
        bool end_of_data = false;
        std::optional<std::string> stop_message;
        ReadOutcome failure;
        [[nodiscard]] bool ends_reading() const { return end_of_data || stop_message || failure; }
    };
    Ending ending;

private:
    struct Payload {
        std::uint64_t at;     // byte of the data where its length prefix starts
        std::size_t offset;   // where its bytes start in `bytes_`
        std::size_t size;
    };
    std::vector<char> bytes_;
    std::vector<Payload> records_;
    std::vector<std::optional<types::DecodeError>> errors_;
};

// Fills batches with the length-prefixed payloads of a stream, in order.
class PayloadReader {
public:
    PayloadReader(std::unique_ptr<gff::ByteSource> source, const std::string& name)
        : in_(std::move(source)), name_(name) {}

    // Clears `batch` and reads payloads into it until it is full or the
    // reading ends (the batch's `ending` says why).
    void fill(PayloadBatch& batch) {
        batch.clear();
        PayloadBatch::Ending& ending = batch.ending;
        while (!batch.full()) {
            std::size_t size = 0;
            if (held_size_) {
                size = *std::exchange(held_size_, std::nullopt);
            } else {
                std::array<char, 4> prefix{};
                auto got = in_.read_exact(prefix);
                if (auto* error = std::get_if<std::string>(&got)) {
                    std::string described;
                    util::debug_append(described, fmt::format("{}: {}", name_, *error));
                    ending.stop_message = fmt::format("Error thrown: {}", described);
                    return;
                }
                if (std::get<std::size_t>(got) < prefix.size()) {  // 0 to 3 bytes left: the records are complete
                    ending.end_of_data = true;
                    return;
                }
                const std::int64_t length = length_prefix(prefix.data());
                if (length < 0) {
                    ending.failure = LoadError::decode(
                        fmt::format("negative record length {} at byte {} of {}", length, consumed_, name_));
                    return;
                }
                size = static_cast<std::size_t>(length);
                if (size > PayloadBatch::ALONE && !batch.empty()) {
                    held_size_ = size;
                    return;
                }
            }
            auto got = in_.read_exact(batch.room(size));
            if (auto* error = std::get_if<std::string>(&got)) {
                ending.failure = LoadError::read(fmt::format("{}: {}", name_, *error));
                return;
            }
            if (std::get<std::size_t>(got) < size) {
                ending.failure = LoadError::read(fmt::format("{}: record at byte {} needs {} bytes, the data ends after {}",
                                                             name_, consumed_, size, std::get<std::size_t>(got)));
                return;
            }
            batch.keep(consumed_, size);
            consumed_ += 4 + size;
        }
    }

    [[nodiscard]] std::uint64_t consumed() const { return consumed_; }

private:
    BufferedSource in_;
    const std::string& name_;
    std::uint64_t consumed_ = 0;
    std::optional<std::size_t> held_size_;  // a long payload's length, read but left for the next batch
};

// The plain and gzip branches: length prefixes and payloads read in order, a
// batch at a time, the next batch read while the pool decodes the last one.
// Whatever ends the reading (the end, a read error, a bad length) is acted on
// only after the records before it are decoded, so a damaged record is
// reported before anything that follows it.
ReadOutcome read_streamed(std::unique_ptr<gff::ByteSource> source, const std::string& name, AnnotationBuilder& records) {
    PayloadReader reader(std::move(source), name);
    std::array<PayloadBatch, 2> batches;
    reader.fill(batches[0]);
    for (std::size_t current = 0;; current = 1 - current) {
        PayloadBatch& batch = batches[current];
        PayloadBatch& next = batches[1 - current];
        const std::span<types::INode> slots = records.add_room(batch.size());
        std::exception_ptr fill_failure;
        parallel::run([&] {
            tbb::task_group decoding;
            decoding.run([&] { batch.decode(slots); });
            try {
                if (!batch.ending.ends_reading()) reader.fill(next);
            } catch (...) {
                fill_failure = std::current_exception();  // passed on once the decoding is done
            }
            decoding.wait();
        });
        if (fill_failure) std::rethrow_exception(fill_failure);
        if (auto decode_failure = batch.first_error(name)) return decode_failure;
        records.commit_room();
        if (batch.ending.stop_message) util::stop(*batch.ending.stop_message);
        if (batch.ending.failure) return std::move(batch.ending.failure);
        if (batch.ending.end_of_data) break;
    }
    TLOG_TRACE("Read {} bytes", reader.consumed());
    return std::nullopt;
}

// The xz branch: the whole decompressed cache in memory, decoded in place.
// Damaged data stops the program, naming the file.
ReadOutcome read_xz(const std::filesystem::path& path, const std::string& name, AnnotationBuilder& records) {
    TLOG_DEBUG("Loading annotations from xz-compressed file at path {}", util::debug_string(path));
    std::error_code ec;
    if (!std::filesystem::exists(path, ec))
        return LoadError::annotation_io(AnnotationIOError{fmt::format("path {} does not exist", util::debug_string(path))});
    auto opened = gff::open_xz(path, gff::XzErrors::Discard);
    if (const auto* error = std::get_if<gff::OpenError>(&opened)) return LoadError::os(error->code, error->context);
    BufferedSource in(std::move(std::get<0>(opened)));
    std::string data;
    for (std::vector<char> chunk(READ_BUFFER);;) {
        auto got = in.read_exact(chunk);
        if (auto* error = std::get_if<std::string>(&got))
            util::stop(fmt::format("Failed to read binary annotation file {}: {}", name, *error));
        data.append(chunk.data(), std::get<std::size_t>(got));
        if (std::get<std::size_t>(got) < chunk.size()) break;
    }

    types::RecentTexts texts;
    std::size_t offset = 0;
    while (offset < data.size()) {
        if (data.size() - offset < 4)
            util::stop(fmt::format("{}: {} stray bytes after the last record of {}", REGENERATE, data.size() - offset, name));
        const std::int64_t length = length_prefix(data.data() + offset);
        if (length < 0 || static_cast<std::uint64_t>(length) > data.size() - offset - 4)
            util::stop(fmt::format("{}: record length {} at byte {} runs past the end of {}", REGENERATE, length, offset,
                                   name));
        auto decoded = types::decode_payload(
            std::span<const char>(data.data() + offset + 4, static_cast<std::size_t>(length)), texts);
        if (auto* error = std::get_if<types::DecodeError>(&decoded))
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
                                   std::strerror(error->code)));
        failure = read_streamed(std::move(std::get<0>(opened)), name, builder);
    }
    if (failure) return *std::move(failure);
    return std::move(builder).finish(false);
}

}  // namespace tessaly::annotation
