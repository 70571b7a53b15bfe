#include "bam_scanner/read_group.hpp"

namespace tessaly::bam_scanner {

void merge_read_group_tags(ReadGroupTags& merged, std::span<const std::pair<std::string, std::string>> line) {
    for (const auto& [tag, value] : line) merged.insert_or_assign(tag, value);
}

}  // namespace tessaly::bam_scanner
