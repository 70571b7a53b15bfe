/*
 * Turns a novel exon cluster into text. gene_str counts the gene labels of its constituents, and
 * format writes the cluster's clusters-file line. That line embeds the count text, then every
 * constituent with its position and label. debug_append gives a field-by-field debug form.
 */
#include "ivlclust/cluster.hpp"

#include <algorithm>
#include <string_view>
#include <utility>

#include "util/debug_form.hpp"
#include "util/number_format.hpp"

namespace tessaly::ivlclust {

std::string Cluster::gene_str() const {
    // A cluster holds a handful of labels: a short list beats a map.
    std::vector<std::pair<std::string_view, std::int32_t>> counts;
    for (const types::Interval& constituent : constituents) {
        const auto it = std::find_if(counts.begin(), counts.end(),
                                     [&](const auto& entry) { return entry.first == constituent.gid; });
        // The first sight of a label adds it with count 1; each later one raises its count.
        if (it == counts.end())
            counts.emplace_back(constituent.gid, 1);
        else
            ++it->second;
    }
    if (counts.empty()) return "N/A";
    if (counts.size() == 1) return std::string(counts.front().first);
    // E.g. labels B, A, B, C give B:2 first, then A:1 and C:1, which are ordered by label because
    // their counts tie.
    std::sort(counts.begin(), counts.end(), [](const auto& a, const auto& b) {
        return a.second != b.second ? a.second > b.second : a.first < b.first;
    });
    std::string out;
    for (const auto& [label, count] : counts) {
        if (!out.empty()) out += ',';
        out += label;
        out += ':';
        util::append_decimal(out, count);
    }
    return out;
}

void Cluster::format(std::string& out) const {
    const char strand_char = strand ? '+' : '-';
    out += rname;
    out += '\t';
    util::append_decimal(out, start);
    out += '\t';
    util::append_decimal(out, stop);
    // The name field packs id, constituent count and gene counts: id 3 with two constituents
    // sharing label X gives CID3:N2:X.
    out += "\tCID";
    util::append_decimal(out, id);
    out += ":N";
    util::append_decimal(out, constituents.size());
    out += ':';
    out += gene_str();
    out += '\t';
    out += strand_char;
    out += '\t';
    bool first = true;
    for (const types::Interval& constituent : constituents) {
        // Constituents are joined by '/', each as rname, strand, pos-end, then its label after
        // '|'.
        if (!first) out += '/';
        first = false;
        out += constituent.rname;
        out += constituent.strand ? '+' : '-';
        out += ':';
        util::append_decimal(out, constituent.pos);
        out += '-';
        util::append_decimal(out, constituent.end);
        out += '|';
        out += constituent.gid;
    }
}

std::string Cluster::format() const {
    std::string out;
    format(out);
    return out;
}

void debug_append(std::string& out, const Cluster& cluster) {
    util::DebugRecord(out, "Cluster")
        .field("constituents", cluster.constituents)
        .field("rname", cluster.rname)
        .field("strand", cluster.strand)
        .field("start", cluster.start)
        .field("stop", cluster.stop)
        .field("id", cluster.id)
        .finish();
}

}  // namespace tessaly::ivlclust
