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
#include <variant>
#include <vector>

#include "types/annotation_records.hpp"

namespace tessaly::annotation {

// Writes the records as a cache at `path` (created or truncated); stops the
// program on any failure.
void write_serialized_intervals(const std::filesystem::path& path, const std::vector<types::TaggedIntervalMeta>& records);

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
