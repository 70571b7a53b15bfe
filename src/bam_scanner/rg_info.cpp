/*
 * Gathers the tags of a SAM header's @RG lines into one RGInfo, and gives tag lookups and a debug
 * form of it.
 */
#include "bam_scanner/rg_info.hpp"

#include "bam_scanner/read_group.hpp"
#include "bamstream/header_lines.hpp"
#include "util/debug_form.hpp"

namespace tessaly::bam_scanner {

// Only these six exact uppercase tags map to a field; any other tag, "rg" included, gives nullptr.
const std::optional<std::string>* RGInfo::by_tag(std::string_view tag) const {
    if (tag == "RG") return &rg;
    if (tag == "SM") return &sm;
    if (tag == "PL") return &pl;
    if (tag == "DS") return &ds;
    if (tag == "PM") return &pm;
    if (tag == "PU") return &pu;
    return nullptr;
}

void debug_append(std::string& out, const RGInfo& info) {
    util::DebugRecord(out, "RGInfo")
        .field("rg", info.rg)
        .field("sm", info.sm)
        .field("pl", info.pl)
        .field("ds", info.ds)
        .field("pm", info.pm)
        .field("pu", info.pu)
        .finish();
}

RGInfo read_group_info(std::string_view header_text) {
    ReadGroupTags merged;
    // Every @RG line merges into one map, so a header with several read groups yields a single
    // RGInfo.
    for (const auto& line : bamstream::parse_header_lines(header_text)) {
        if (line.type == "RG") merge_read_group_tags(merged, line.tags);
    }
    // A tag found on no @RG line stays nullopt, not an empty string.
    const auto value = [&](const char* tag) -> std::optional<std::string> {
        const auto it = merged.find(tag);
        if (it == merged.end()) return std::nullopt;
        return it->second;
    };
    return RGInfo{value("RG"), value("SM"), value("PL"), value("DS"), value("PM"), value("PU")};
}

}  // namespace tessaly::bam_scanner
