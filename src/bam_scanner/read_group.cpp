/*
 * Collects a header's read-group values. The tags of every RG line are merged into one map, where
 * a later line overwrites an earlier line's tag. Six fixed tags are then looked up, and any tag
 * that is absent is left as nullopt.
 */
#include "bam_scanner/read_group.hpp"

#include "bamstream/header_lines.hpp"

namespace tessaly::bam_scanner {

void merge_read_group_tags(ReadGroupTags& merged, std::span<const std::pair<std::string, std::string>> line) {
    for (const auto& [tag, value] : line) merged.insert_or_assign(tag, value);
}

util::RGInfo read_group_info(std::string_view header_text) {
    ReadGroupTags merged;
    for (const auto& line : bamstream::parse_header_lines(header_text)) {
        if (line.type == "RG") merge_read_group_tags(merged, line.tags);
    }
    const auto value = [&](const char* tag) -> std::optional<std::string> {
        const auto it = merged.find(tag);
        if (it == merged.end()) return std::nullopt;
        return it->second;
    };
    return util::RGInfo{value("RG"), value("SM"), value("PL"), value("DS"), value("PM"), value("PU")};
}

}  // namespace tessaly::bam_scanner
