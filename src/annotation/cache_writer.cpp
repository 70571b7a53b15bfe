/*
 * Turns annotation records into the binary cache: each record is a little-endian u32 length
 * followed by its payload, written into a staged file that is published only once every record and
 * the final buffered bytes are written. `encoded_length` predicts each payload's size so its
 * buffer is reserved once, and `encode_payload` must write exactly those bytes in that order.
 * `write_serialized_intervals` creates the staged file, passes it to `write_serialized_records`,
 * then publishes it without replacing any file already at the path.
 */
#include "annotation/cache_format.hpp"

#include <cerrno>

#include <fmt/format.h>

#include "logging/logger.hpp"
#include "util/buffered_file.hpp"
#include "util/debug_form.hpp"
#include "util/staged_file.hpp"
#include "util/stop.hpp"

namespace tessaly::annotation {

using types::IntervalMeta;
using types::TaggedIntervalMeta;

namespace {
constexpr std::string_view LOG_TARGET = "tessaly::types";

constexpr std::size_t TEXT_HEADER = 8;  // u64 byte count
constexpr std::uint32_t KNOWN_VARIANT = 0;
constexpr std::uint32_t OTHER_VARIANT = 1;

// Writes the bytes lowest first through the unsigned form, so an int32 of -1 becomes FF FF FF FF.
template <class Int>
void put_le(std::string& out, Int value) {
    using U = std::make_unsigned_t<Int>;
    auto bits = static_cast<U>(value);
    for (std::size_t i = 0; i < sizeof(Int); ++i) {
        out += static_cast<char>(bits & 0xFF);
        bits = static_cast<U>(bits >> 8);
    }
}

// The text has no terminator, only its u64 count; "chr1" takes 8 + 4 = 12 bytes.
void put_text(std::string& out, std::string_view text) {
    put_le<std::uint64_t>(out, text.size());
    out += text;
}

}  // namespace

std::size_t encoded_length(const TaggedIntervalMeta& record) {
    const IntervalMeta& m = record.meta;
    // Two positions, three counted texts and the strand byte; with rname "chr1", id "g:A" and
    // feature "exon" this is 8 + 12 + 11 + 12 + 1 = 44, and the two flag bytes below make 46 when
    // neither option is set.
    std::size_t length =
        4 + 4 + TEXT_HEADER + m.rname.size() + TEXT_HEADER + m.id.size() + TEXT_HEADER + m.feature.size() + 1;
    length += 1;
    if (m.gene_type) {
        const auto other = m.gene_type->other_text();
        // Both choices carry a 4-byte variant tag: a known type adds a 4-byte code, any other adds
        // its counted text.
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
    // Strand and the two presence flags each take one byte, 0 or 1.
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
    int error = 0;
    auto staged = util::StagedFile::create(path, error);
    if (!staged) util::stop(util::BufferedFile::create_failure(path));
    write_serialized_records(staged->file(), path, records);
    // gff-cache refuses to overwrite a file: one that has come since it looked does not change that.
    if (const int publish_error = staged->publish(util::StagedFile::AtName::Keep)) {
        // EEXIST means a file appeared at the path; it gets the refusal message rather than a
        // generic write failure.
        if (publish_error == EEXIST) util::stop(std::string(REFUSE_OVERWRITE));
        util::stop(util::BufferedFile::finish_failure(path, publish_error));
    }
}

void write_serialized_records(util::BufferedFile& file, const std::filesystem::path& path,
                              const std::vector<TaggedIntervalMeta>& records) {
    std::uint64_t total = 0;
    std::string length_bytes;
    std::string payload;
    for (const TaggedIntervalMeta& record : records) {
        const std::size_t length = encoded_length(record);
        payload.clear();
        payload.reserve(length);
        encode_payload(record, payload);
        length_bytes.clear();
        // The prefix is the predicted length, not `payload.size()`, so if the two functions
        // disagree the reader cuts the following records in the wrong places.
        put_le<std::uint32_t>(length_bytes, static_cast<std::uint32_t>(length));
        if (file.write(length_bytes) != 0)
            util::stop(fmt::format("Failed to write record lengths to file {}", util::debug_string(path)));
        if (file.write(payload) != 0) {
            util::stop(fmt::format("Failure to write ivl {} of size {} to disk at {}", total, length,
                                   util::debug_string(path)));
        }
        // Counts the prefix and the payload, giving the file's size for the log.
        total += 4 + length;
    }
    TLOG_INFO("Write {} bytes to disk at {}", total, util::display_path(path));
    // The last buffered bytes: a failure here would leave a cut-short cache.
    file.close_or_stop(path);
}

}  // namespace tessaly::annotation
