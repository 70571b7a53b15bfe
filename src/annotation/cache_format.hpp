#pragma once
// The binary annotation cache: a plain sequence of records, each a 4-byte
// little-endian payload length L and L bytes of one types::TaggedIntervalMeta.
// Payload: first i32, last i32, rname, id, feature (texts: u64 byte count and
// UTF-8 bytes), strand u8 (0/1), gene_type optional (u8 0/1; then u32 variant
// index: 0 Known + u32 code, 1 Other + text), tags optional (u8 0/1; then u64
// count and one byte per code). Integers little-endian, fixed width.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "types/annotation_records.hpp"
#include "util/buffered_file.hpp"

namespace tessaly::annotation {

// The stop message of `gff-cache` for an output that exists already.
inline constexpr std::string_view REFUSE_OVERWRITE = "Error: cowardly refusing to overwrite binary output file.";

// Writes the records as a new cache at `path`. The cache appears there only
// once complete: it is written under a temporary name beside it, then
// renamed, never over a file that has appeared at `path` meanwhile. Stops
// the program on any failure, leaving no file at `path` or beside it.
void write_serialized_intervals(const std::filesystem::path& path,
                                const std::vector<types::TaggedIntervalMeta>& records);

// Writes the records as a cache into `file` and closes it; stops the program
// on any failure, with a message that names `path`.
void write_serialized_records(util::BufferedFile& file, const std::filesystem::path& path,
                              const std::vector<types::TaggedIntervalMeta>& records);

// The exact encoded length of a record's payload.
[[nodiscard]] std::size_t encoded_length(const types::TaggedIntervalMeta& record);

// Appends the payload of `record` to `out`.
void encode_payload(const types::TaggedIntervalMeta& record, std::string& out);

// A payload that did not decode: what was expected where.
struct DecodeError {
    std::string description;
};

// Decodes one payload; bytes after the `tags` field are ignored.
[[nodiscard]] std::variant<types::TaggedIntervalMeta, DecodeError> decode_payload(std::span<const char> payload);
// The same, sharing the texts that repeat those of the record `texts` saw last.
[[nodiscard]] std::variant<types::TaggedIntervalMeta, DecodeError> decode_payload(std::span<const char> payload,
                                                                                  types::RecentTexts& texts);

}  // namespace tessaly::annotation
