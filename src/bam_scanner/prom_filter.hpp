#pragma once
// The promiscuous-gene filter: a gene that the run's events not graded low
// pair with at least `prom_filter` distinct other genes is promiscuous. Its
// events get their plain-fusion pairs counted as potential trans-splicing,
// and those with fewer pairs than the gene's average per partner are forced
// low.

#include <cstdint>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "annotation/annotation.hpp"
#include "cli/settings.hpp"
#include "cluster/breakpoint_pair_group.hpp"
#include "transcript/transcript.hpp"

namespace tessaly::bam_scanner {

// The partners of one gene and the pairs of the events it takes part in.
// Genes are numbered by the position of their name among all gene names of
// the run's events, sorted bytewise.
struct GeneSet {
    std::set<std::int32_t> genes;  // distinct partner genes
    std::int32_t count = 0;        // summed pair counts of the events with this gene

    bool operator==(const GeneSet&) const = default;
};

// GeneSet { genes: {3, 5}, count: 14 }
void debug_append(std::string& out, const GeneSet& gene_set);

// One forced-low flag per group, in group order; empty when `prom_filter` is
// absent or below 1, and then no group is read or changed. Marks every group
// that holds a promiscuous gene, unless two of the group's genes share an
// overlap group, to count its plain-fusion pairs as potential trans-splicing
// (`BreakpointPairGroup::unclassed_as_trans_splicing`). Grades the groups
// on the process-wide pool; a group graded low whose pairs it leaves as they
// are is flagged too, as its grade cannot change any more.
[[nodiscard]] std::vector<bool> prom_filter_groups(std::vector<cluster::BreakpointPairGroup>& groups,
                                                   std::span<const transcript::Transcript> transcripts,
                                                   const cli::Settings& settings,
                                                   const annotation::Annotation& annotation);

}  // namespace tessaly::bam_scanner
