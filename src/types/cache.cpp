/*
 * Stores annotation features in the cache file and sizes, encodes and decodes one feature's
 * payload. Writing stops through `util::stop`, sizing returns zero, encoding appends nothing, and
 * decoding returns a DecodeError.
 */
#include "types/cache.hpp"

#include "util/stop.hpp"

namespace tessaly::types {

void write_serialized_intervals(const std::filesystem::path&, const std::vector<TaggedIntervalMeta>&) {
    util::stop("not yet");
}
std::size_t encoded_length(const TaggedIntervalMeta&) { return 0; }
void encode_payload(const TaggedIntervalMeta&, std::string&) {}
std::variant<TaggedIntervalMeta, DecodeError> decode_payload(std::span<const char>) { return DecodeError{}; }

}  // namespace tessaly::types
