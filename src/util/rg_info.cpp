/*
 * Maps a read-group tag name to its RGInfo field, and writes an RGInfo in its debug form, one
 * field per tag in a fixed order.
 */
#include "util/rg_info.hpp"

#include "util/debug_form.hpp"

namespace tessaly::util {

// Matching is exact and case-sensitive: "sm" or any other name gives null, which callers must
// check for.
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

}  // namespace tessaly::util
