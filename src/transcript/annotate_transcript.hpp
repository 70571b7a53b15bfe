#pragma once
// The annotation step of one read: a gene label for every block, the
// discordance flags, and a gene label for the whole transcript. When the
// blocks' first labels name two or more genes, the labels are chosen again
// with a gene prior: the best gene of every overlap group the candidates fall
// in (and, with `extended_prior`, the other genes of those groups).

#include "annotation/annotation.hpp"
#include "cli/settings.hpp"
#include "transcript/block_hits.hpp"
#include "transcript/transcript.hpp"
#include "unannotated/aligned_segment_multiset.hpp"

namespace tessaly::transcript {

// Which transcripts get a gene of their own.
enum class GeneChoice {
    Always,
    // Only those with discordance flags: a read set aside as not discordant
    // is never asked for its gene, and ranking its candidates is a good part
    // of the work on it. Its `gene` is cleared.
    DiscordantOnly,
};

// Changes `transcript` in place: every block's `gid`, `flags` (bits 1, 2, 4)
// and `gene` (as `gene_choice` says). With `novel_exon_discovery`, blocks
// without an exon hit are recorded in `segments`. `settings` may be null (no
// extended prior). Stops the batch job on a candidate gene without overlap
// group and on a score that is not a number.
void annotate_transcript(Transcript& transcript, const annotation::Annotation& annotation, bool novel_exon_discovery,
                         unannotated::BatchSegments& segments, const NameToTid& name_to_tid,
                         const cli::Settings* settings, GeneChoice gene_choice = GeneChoice::Always);

}  // namespace tessaly::transcript
