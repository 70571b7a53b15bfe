#include "transcript/annotate_transcript.hpp"

#include <algorithm>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "logging/logger.hpp"
#include "transcript/filter_exon_candidates.hpp"
#include "transcript/gene_label.hpp"
#include "transcript/id_sums.hpp"
#include "transcript/single_gene_assignment.hpp"
#include "util/debug_form.hpp"
#include "util/stop.hpp"

namespace tessaly::transcript {

namespace {

constexpr std::string_view LOG_TARGET = "tessaly::transcript";

bool tracing() { return logging::enabled(logging::Level::Trace, LOG_TARGET); }
void trace(const std::string& message) { logging::write(logging::Level::Trace, LOG_TARGET, message); }

// Working lists of one transcript, reused by the calls of one thread so that
// a warm thread allocates nothing per block for them. Entries beyond the
// current transcript's block count are left over from earlier transcripts.
struct Scratch {
    std::vector<HitList> block_hits;
    std::vector<std::vector<ExonCandidate>> top_candidates;
    std::vector<types::INode> synthetic;  // novel-exon hits; reserved so pointers stay valid
    RegionTreeLookup trees;
    util::RecentText labels;  // this thread's copies of the labels it gave last

    void prepare(std::size_t blocks) {
        if (block_hits.size() < blocks) block_hits.resize(blocks);
        if (top_candidates.size() < blocks) top_candidates.resize(blocks);
        synthetic.clear();
        synthetic.reserve(blocks);
    }
};

// The shared copy of a block label chosen among the block's hits. A novel
// exon's own label is the one its synthetic hit was made with; any other is
// taken from the thread's recent labels, so that no counter of the
// annotation's texts is shared between threads.
const util::SharedText& shared_label(Scratch& scratch, std::string_view label) {
    if (label.starts_with(NOVEL_EXON_LABEL)) {
        for (const types::INode& node : scratch.synthetic) {
            if (node.metadata.id.data() == label.data()) return node.metadata.id;
        }
    }
    return scratch.labels.get(label);
}

// Sets the transcript's label, into the buffer of an earlier label when
// there is one.
void set_gene(Transcript& transcript, std::string_view label) {
    if (transcript.gene)
        transcript.gene->assign(label);
    else
        transcript.gene.emplace(label);
}

// The summed candidate scores of the genes of one overlap group.
struct GroupSums {
    std::uint32_t group;
    detail::IdSums sums;
};

// {group: {"id": sum, ...}, ...}
std::string group_sums_debug(const std::vector<GroupSums>& groups) {
    std::string out = "{";
    for (std::size_t i = 0; i < groups.size(); ++i) {
        if (i > 0) out += ", ";
        out += std::to_string(groups[i].group);
        out += ": ";
        groups[i].sums.debug_append_to(out);
    }
    out += '}';
    return out;
}

std::vector<GroupSums> overlap_group_sums(std::span<const std::vector<ExonCandidate>> top_candidates,
                                          const annotation::Annotation& annotation) {
    std::vector<GroupSums> groups;
    // Candidates of one gene mostly come in a row and share their id's text:
    // its group is looked up once for the row.
    std::optional<std::string_view> looked_up;
    std::optional<std::uint32_t> group;
    for (const auto& block : top_candidates) {
        for (const ExonCandidate& c : block) {
            const std::string_view id = c.id;
            // Segments outside every gene have no group; those inside a gene carry its id.
            // (Candidates are never "gene" rows: ranking leaves those out.)
            if (id.starts_with(NOVEL_EXON_LABEL)) continue;
            if (!looked_up || id.data() != looked_up->data() || id.size() != looked_up->size()) {
                group = annotation.overlap_group_id(id);
                looked_up = id;
            }
            if (!group) util::stop(fmt::format("Gene {} was not in annotation overlap groups", id));
            auto it = std::find_if(groups.begin(), groups.end(), [&](const GroupSums& g) { return g.group == *group; });
            if (it == groups.end()) it = groups.insert(groups.end(), GroupSums{*group, {}});
            it->sums.add(id, c.jaccard);
        }
    }
    return groups;
}

// The ids that the second block pass prefers: the best id of every group in
// byte order, then (with `extended_prior`) the groups' other ids by
// descending sum.
std::vector<std::string_view> gene_prior(const std::vector<GroupSums>& groups, bool extended_prior) {
    std::vector<std::string_view> best;
    for (const GroupSums& g : groups) {
        const auto& [id, sum] = g.sums.largest();
        if (tracing()) {
            std::string text = "For group ";
            g.sums.debug_append_to(text);
            text += ", the best was Some(";
            util::debug_append(text, id);
            text += ')';
            trace(text);
        }
        if (id != NO_GENE_LABEL) best.push_back(id);
    }
    std::sort(best.begin(), best.end());
    best.erase(std::unique(best.begin(), best.end()), best.end());

    std::vector<std::string_view> next_best;
    if (extended_prior) {
        std::vector<detail::IdSums::Entry> rest;
        for (const GroupSums& g : groups) {
            for (const auto& entry : g.sums.entries()) {
                if (!std::binary_search(best.begin(), best.end(), entry.first)) rest.push_back(entry);
            }
        }
        std::stable_sort(rest.begin(), rest.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
        if (tracing()) {
            std::string text = "Next-best hits: [";
            for (std::size_t i = 0; i < rest.size(); ++i) {
                if (i > 0) text += ", ";
                text += '(';
                util::debug_append(text, rest[i].first);
                text += ", ";
                util::debug_append(text, rest[i].second);
                text += ')';
            }
            trace(text + "]");
        }
        for (const auto& entry : rest) {
            if (std::find(next_best.begin(), next_best.end(), entry.first) == next_best.end()) {
                next_best.push_back(entry.first);
            }
        }
    }

    std::vector<std::string_view> prior = best;
    prior.insert(prior.end(), next_best.begin(), next_best.end());
    if (tracing()) {
        trace(fmt::format("Best hits before adding remaining {}: {}", util::debug_string(next_best),
                          util::debug_string(best)));
        trace("Best hits after adding remaining: " + util::debug_string(prior));
        trace("Gene assignment (multi): " + util::debug_string(prior));
    }
    return prior;
}

void resolve_multiple_genes(Transcript& transcript, const annotation::Annotation& annotation,
                            std::span<const HitList> block_hits,
                            std::span<const std::vector<ExonCandidate>> top_candidates, bool extended_prior,
                            Scratch& scratch) {
    const std::vector<GroupSums> groups = overlap_group_sums(top_candidates, annotation);
    if (tracing()) {
        trace(fmt::format("multi gene hits for {}: {} from hits {}", transcript.name, group_sums_debug(groups),
                          format_candidates(top_candidates)));
    }
    const std::vector<std::string_view> prior = gene_prior(groups, extended_prior);

    for (std::size_t i = 0; i < transcript.intervals.size(); ++i) {
        types::Interval& block = transcript.intervals[i];
        const std::string_view label =
            filter_exon_candidates(block_start(block), block_end(block), block_hits[i],
                                   std::span<const std::string_view>(prior), transcript.name);
        block.gid = shared_label(scratch, label);
    }
    // The transcript's own label comes from the candidates, not from the prior.
    set_gene(transcript, single_gene_assignment(top_candidates));
    transcript.annotate_discordant_mapping();
}

}  // namespace

void annotate_transcript(Transcript& transcript, const annotation::Annotation& annotation, bool novel_exon_discovery,
                         unannotated::BatchSegments& segments, const NameToTid& name_to_tid,
                         const cli::Settings* settings, GeneChoice gene_choice) {
    thread_local Scratch scratch;
    const std::size_t blocks = transcript.intervals.size();
    scratch.prepare(blocks);
    const std::span<HitList> block_hits(scratch.block_hits.data(), blocks);
    const std::span<std::vector<ExonCandidate>> top_candidates(scratch.top_candidates.data(), blocks);

    const BlockContext context{annotation, novel_exon_discovery, segments, name_to_tid, transcript.name};
    scratch.trees.reset(annotation);
    for (std::size_t i = 0; i < blocks; ++i) {
        types::Interval& block = transcript.intervals[i];
        collect_block_hits(block, scratch.trees.tree_of(block), context, block_hits[i], scratch.synthetic);
        const std::string_view label =
            filter_exon_candidates(block_start(block), block_end(block), block_hits[i], std::nullopt, transcript.name);
        block.gid = shared_label(scratch, label);
    }
    // The flags depend on the block labels alone. Trace records show the
    // candidates and the choice of every transcript, so with them on the
    // gene is chosen all the same, and then cleared.
    const bool only_discordant = gene_choice == GeneChoice::DiscordantOnly;
    const bool flags_first = only_discordant && !tracing();
    if (flags_first) {
        transcript.annotate_discordant_mapping();
        if (transcript.flags == 0) {
            transcript.gene.reset();
            return;
        }
    }
    for (std::size_t i = 0; i < blocks; ++i) {
        const types::Interval& block = transcript.intervals[i];
        top_exon_candidates(block_start(block), block_end(block), block_hits[i], top_candidates[i]);
    }
    if (tracing()) trace("Candidates: " + candidates_text(top_candidates));

    if (!flags_first) transcript.annotate_discordant_mapping();
    if ((transcript.flags & discordance::MULTI_GENE) == 0) {
        set_gene(transcript, single_gene_assignment(top_candidates));
        if (only_discordant && transcript.flags == 0) transcript.gene.reset();
        return;
    }
    const bool extended_prior = settings != nullptr && settings->extended_prior;
    resolve_multiple_genes(transcript, annotation, block_hits, top_candidates, extended_prior, scratch);
    // The labels chosen again may all name one gene.
    if (only_discordant && transcript.flags == 0) transcript.gene.reset();
}

}  // namespace tessaly::transcript
