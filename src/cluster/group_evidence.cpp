#include "cluster/group_evidence.hpp"

#include <algorithm>
#include <vector>

#include "transcript/gene_label.hpp"
#include "util/mean.hpp"

namespace tessaly::cluster {
namespace {

using types::BreakpointPair;
using IdentityList = util::SharedList<float> BreakpointPair::*;

// The mean of one side's identities over all pairs, in pair and list order.
double mean_identity(std::span<const BreakpointPair> pairs, IdentityList side, std::vector<float>& scratch) {
    scratch.clear();
    for (const BreakpointPair& pair : pairs) {
        if (const auto& list = pair.*side) scratch.insert(scratch.end(), list->begin(), list->end());
    }
    return util::mean(scratch);
}

}  // namespace

GroupEvidence GroupEvidence::of(const BreakpointPairGroup& group,
                                std::span<const transcript::Transcript> transcripts) {
    GroupEvidence evidence;
    evidence.genes = group.gene_names_and_ids(transcripts);
    evidence.mean_distance = group.breakpoint_mean_distance();
    evidence.mapq_before = group.meanmin(MapqSide::Before);
    evidence.mapq_after = group.meanmin(MapqSide::After);
    std::vector<float> scratch;
    evidence.identity_before = mean_identity(group.pairs, &BreakpointPair::identities_before, scratch);
    evidence.identity_after = mean_identity(group.pairs, &BreakpointPair::identities_after, scratch);
    evidence.reads = group.num_reads(transcripts);
    for (const BreakpointPair& pair : group.pairs) {
        if (pair.source.gid != transcript::NO_GENE_LABEL && pair.sink.gid != transcript::NO_GENE_LABEL)
            ++evidence.pairs_with_genes;
        evidence.max_transcript_count = std::max(evidence.max_transcript_count, pair.total_transcript_count);
        ++evidence.class_counts[class_slot(pair.readthrough)];
    }
    return evidence;
}

}  // namespace tessaly::cluster
