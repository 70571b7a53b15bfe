/*
 * Gathers the evidence that grading and the events line read for one group. The gene lists come
 * first; the read evidence follows, covering distances, mapping qualities, identities, read count,
 * pairs with genes on both sides and class counts. `of` builds both, while `complete` builds only
 * the parts whose flag is still false, so evidence partly filled by `surely_low` is reused.
 */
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
double mean_identity(const types::PairRefs& pairs, IdentityList side, std::vector<float>& scratch) {
    scratch.clear();
    for (const BreakpointPair& pair : pairs) {
        // A pair whose identity list is null adds nothing; one shared scratch vector serves both
        // sides.
        if (const auto& list = pair.*side) scratch.insert(scratch.end(), list->begin(), list->end());
    }
    return util::mean(scratch);
}

}  // namespace

GroupEvidence GroupEvidence::of(const BreakpointPairGroup& group, std::span<const transcript::Transcript> transcripts) {
    GroupEvidence evidence;
    evidence.complete(group, transcripts);
    return evidence;
}

void GroupEvidence::complete(const BreakpointPairGroup& group, std::span<const transcript::Transcript> transcripts) {
    if (!has_genes) {
        genes = group.gene_names_and_ids(transcripts);
        has_genes = true;
    }
    if (!has_reads) add_read_evidence(group, transcripts);
}

void GroupEvidence::add_read_evidence(const BreakpointPairGroup& group,
                                      std::span<const transcript::Transcript> transcripts) {
    mean_distance = group.breakpoint_mean_distance();
    mapq_before = group.meanmin(MapqSide::Before);
    mapq_after = group.meanmin(MapqSide::After);
    std::vector<float> scratch;
    identity_before = mean_identity(group.pairs, &BreakpointPair::identities_before, scratch);
    identity_after = mean_identity(group.pairs, &BreakpointPair::identities_after, scratch);
    reads = group.num_reads(transcripts);
    pairs_with_genes = 0;
    max_transcript_count = 0;
    class_counts = {};
    for (const BreakpointPair& pair : group.pairs) {
        // In `read_checks_pass`, 2 such pairs with a largest transcript count of 8 give a fraction
        // of 4/8 = 0.5.
        if (pair.source.gid != transcript::NO_GENE_LABEL && pair.sink.gid != transcript::NO_GENE_LABEL)
            ++pairs_with_genes;
        max_transcript_count = std::max(max_transcript_count, pair.total_transcript_count);
        // A pair with no class falls into the plain-fusion slot 5.
        ++class_counts[class_slot(group.class_of(pair))];
    }
    has_reads = true;
}

}  // namespace tessaly::cluster
