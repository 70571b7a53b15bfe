#include "transcript/transcript.hpp"

#include <iterator>

#include "transcript/gene_label.hpp"
#include "util/number_format.hpp"

namespace tessaly::transcript {

namespace {

// True when `key` of some block differs from that of the first block: the
// blocks then hold two or more distinct values. Sets of a few blocks need no
// hashing and no allocation.
template <class Key>
bool has_two_distinct(const std::vector<types::Interval>& blocks, Key key) {
    if (blocks.empty()) return false;
    const auto first = key(blocks.front());
    for (const auto& block : blocks) {
        if (key(block) != first) return true;
    }
    return false;
}

}  // namespace

void Transcript::format(std::string& out) const {
    out += "Transcript:";
    out += name;
    out += ':';
    util::append_decimal(out, flags);
    out += ':';
    for (std::size_t i = 0; i < intervals.size(); ++i) {
        if (i > 0) out += '|';
        intervals[i].format(out);
    }
}

std::string Transcript::to_string() const {
    std::string out;
    format(out);
    return out;
}

void Transcript::annotate_discordant_mapping() {
    flags = 0;
    if (has_two_distinct(intervals, [](const types::Interval& b) { return std::string_view(b.rname); })) {
        flags = discordance::MULTI_REFERENCE;
    }
    if (intervals.empty()) return;
    if (has_two_distinct(intervals, [](const types::Interval& b) { return b.strand; })) {
        flags |= discordance::BOTH_STRANDS;
    }
    // "N/A" blocks take no part in the gene count.
    std::optional<std::string_view> seen;
    for (const auto& block : intervals) {
        if (block.gid == NO_GENE_LABEL) continue;
        const std::string_view name = discordance_gene_name(block.gid);
        if (!seen) {
            seen = name;
        } else if (*seen != name) {
            flags |= discordance::MULTI_GENE;
            break;
        }
    }
}

std::vector<std::string> Transcript::gene_names() const {
    std::vector<std::string> names;
    names.reserve(intervals.size());
    for (std::string_view name : gene_name_iter()) names.emplace_back(name);
    return names;
}

std::vector<std::string> Transcript::gene_ids() const {
    std::vector<std::string> ids;
    ids.reserve(intervals.size());
    for (const auto& block : intervals) ids.emplace_back(gene_id(block.gid));
    return ids;
}

}  // namespace tessaly::transcript
