/*
 * Makes a TagCodes from a list of codes by building its held form in a scratch string and sharing
 * it, and prints the codes as a list of numbers.
 */
#include "types/tag_codes.hpp"

#include "util/debug_form.hpp"

namespace tessaly::types {

TagCodes::TagCodes(std::span<const std::uint8_t> codes) {
    std::string scratch;
    encoded_ = SharedText(encode(codes, scratch));
}

std::string_view TagCodes::encode(std::span<const std::uint8_t> codes, std::string& scratch) {
    // The leading '\1' makes even an empty list a one-byte text, so it differs from a default-made
    // TagCodes, whose empty text means null.
    scratch.assign(1, '\1');
    scratch.append(reinterpret_cast<const char*>(codes.data()), codes.size());
    // The view points into `scratch` and lasts only until `scratch` next changes.
    return scratch;
}

void debug_append(std::string& out, const TagCodes& tags) {
    const auto codes = tags.codes();
    util::debug_append(out, std::vector<std::uint8_t>(codes.begin(), codes.end()));
}

}  // namespace tessaly::types
