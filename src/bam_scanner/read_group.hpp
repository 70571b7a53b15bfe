#pragma once
// The read-group fields of the first input's header: every @RG line's
// (tag, value) pairs merged into one map, later lines winning.

#include <span>
#include <string>
#include <unordered_map>
#include <utility>

namespace tessaly::bam_scanner {

using ReadGroupTags = std::unordered_map<std::string, std::string>;

// Enters the (tag, value) pairs of one @RG line, in line order, into
// `merged`; a tag already present takes the new value.
void merge_read_group_tags(ReadGroupTags& merged, std::span<const std::pair<std::string, std::string>> line);

}  // namespace tessaly::bam_scanner
