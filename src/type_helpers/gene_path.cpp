#include "type_helpers/gene_path.hpp"

#include <algorithm>
#include <cstddef>
#include <utility>

#include <fmt/format.h>

#include "logging/logger.hpp"
#include "transcript/gene_label.hpp"
#include "util/debug_form.hpp"
#include "util/stop.hpp"

namespace tessaly::type_helpers {
namespace {

constexpr std::string_view LOG_TARGET = GENE_PATH_LOG_TARGET;

using PathEntry = std::pair<GenePath, std::int32_t>;

// [(["A", "B"], 3), (["C"], 1)]
std::string debug_entries(const std::vector<PathEntry>& entries) {
    std::string out = "[";
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (i > 0) out += ", ";
        out += '(';
        util::debug_append(out, entries[i].first);
        out += ", ";
        util::debug_append(out, entries[i].second);
        out += ')';
    }
    out += ']';
    return out;
}

// The path of most pairs, then of fewest genes; among paths equal in both,
// the last one listed.
const GenePath& best_path(const std::vector<PathEntry>& entries) {
    const PathEntry* best = &entries.front();
    for (const PathEntry& entry : entries) {
        if (entry.second > best->second || (entry.second == best->second && entry.first.size() <= best->first.size()))
            best = &entry;
    }
    return best->first;
}

}  // namespace

const transcript::Transcript& source_transcript(const types::BreakpointPair& pair,
                                                std::span<const transcript::Transcript> transcripts) {
    const std::uint64_t index = pair.source.transcript_id;
    if (index >= transcripts.size())
        util::stop(
            fmt::format("Transcript index {} is outside the transcript list of {} entries", index, transcripts.size()));
    return transcripts[index];
}

namespace {

void fill_gene_path(const transcript::Transcript& transcript, GenePath& path) {
    path.clear();
    for (const types::Interval& block : transcript.intervals) {
        const std::string_view id = transcript::gene_id(block.gid);
        if (std::find(path.begin(), path.end(), id) == path.end()) path.push_back(id);
    }
}

}  // namespace

GenePath gene_path(const transcript::Transcript& transcript) {
    GenePath path;
    fill_gene_path(transcript, path);
    return path;
}

GenePathCounts count_gene_paths(const types::PairRefs& pairs, std::span<const transcript::Transcript> transcripts) {
    GenePathCounts counts;
    GenePath path;  // reused: most pairs of a group repeat a path already counted
    for (const types::BreakpointPair& pair : pairs) {
        fill_gene_path(source_transcript(pair, transcripts), path);
        if (auto it = counts.find(path); it != counts.end()) {
            ++it->second;
        } else {
            counts.emplace(path, 1);
        }
    }
    return counts;
}

bool path_contained_in(const GenePath& inner, const GenePath& outer) {
    std::size_t matched = 0;
    for (std::string_view id : outer) {
        if (matched == inner.size()) break;
        if (id == inner[matched]) ++matched;
    }
    return matched == inner.size();
}

GenePath resolve_gene_path(const GenePathCounts& path_counts) {
    if (path_counts.empty()) util::stop("Breakpoint pair group is empty");
    TLOG_TRACE("Sets: {}", util::debug_string(path_counts));
    if (path_counts.size() == 1) return path_counts.begin()->first;

    // The map's ascending order of paths fixes the list, and with it the
    // choice among tied paths, whatever the thread or the run.
    std::vector<PathEntry> entries(path_counts.begin(), path_counts.end());
    TLOG_DEBUG("Gene name paths: {}. Number of paths: {}.", debug_entries(entries), entries.size());

    // Every mark is decided on the full list: a marked path may still hold others.
    std::vector<std::size_t> marked;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        for (std::size_t j = 0; j < entries.size(); ++j) {
            // Map keys are distinct, so another entry is never an equal path.
            if (j != i && path_contained_in(entries[i].first, entries[j].first)) {
                marked.push_back(i);
                break;
            }
        }
    }
    // Swap removal, from the highest position down: the last entry fills each gap.
    for (auto it = marked.rbegin(); it != marked.rend(); ++it) {
        if (*it + 1 != entries.size()) entries[*it] = std::move(entries.back());
        entries.pop_back();
    }

    if (entries.size() == 1) {
        TLOG_DEBUG("Resolved: paths were all substrings of each other besides one's self. Paths: {}",
                   util::debug_string(path_counts));
        return std::move(entries.front().first);
    }
    TLOG_DEBUG("Transcripts for resolving: {}", debug_entries(entries));
    return best_path(entries);
}

GenePath resolve_gene_path(const types::PairRefs& pairs, std::span<const transcript::Transcript> transcripts) {
    return resolve_gene_path(count_gene_paths(pairs, transcripts));
}

}  // namespace tessaly::type_helpers
