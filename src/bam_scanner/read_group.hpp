#pragma once
// The read-group fields of the first input's header: every @RG line's
// (tag, value) pairs merged into one map, later lines winning.

#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "util/rg_info.hpp"

namespace tessaly::bam_scanner {

using ReadGroupTags = std::unordered_map<std::string, std::string>;

// Enters the (tag, value) pairs of one @RG line, in line order, into
// `merged`; a tag already present takes the new value.
void merge_read_group_tags(ReadGroupTags& merged, std::span<const std::pair<std::string, std::string>> line);

// The read-group values of a header text: the tags of its "RG" lines merged
// in header order, a later line's value winning.
[[nodiscard]] util::RGInfo read_group_info(std::string_view header_text);

}  // namespace tessaly::bam_scanner
