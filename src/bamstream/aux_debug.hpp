#pragma once
// The debug form of an auxiliary field's value, for messages about a tag of
// an unexpected type: I32(5), Char(65), Float(0.5), HexByteArray("1AE3"),
// ArrayU8([1, 2]), String("x").

#include <cstdint>
#include <string>

namespace tessaly::bamstream {

// `tag` as returned by bam_aux_get: the type byte, then the value.
[[nodiscard]] std::string aux_debug(const std::uint8_t* tag);

}  // namespace tessaly::bamstream
