/*
 * Converts one batch of alignment records into annotated transcripts. records_to_transcripts skips
 * records that carry SKIPPED_FLAGS, counts SA-tagged reads, and builds and annotates a transcript
 * for each remaining record. It notes that transcript's gene ids in GeneMentions whether the
 * transcript is kept or not. A transcript with discordance flags is kept unless
 * all_genes_overlapped finds its other-gene blocks inside its own gene. Transcripts set aside go
 * to the failing writer when one is given. GeneMentions holds the ids as one text until add_to
 * counts them.
 */
#include "bam_scanner/record_conversion.hpp"

#include <algorithm>
#include <string_view>
#include <utility>

#include "logging/logger.hpp"
#include "transcript/annotate_transcript.hpp"
#include "transcript/from_record.hpp"
#include "transcript/gene_label.hpp"

namespace tessaly::bam_scanner {
namespace {

constexpr std::string_view LOG_TARGET = "tessaly::bam_scanner";

// Notes each distinct gene id of the transcript's blocks once.
void note_genes(const transcript::Transcript& transcript, GeneMentions& mentions, std::vector<std::string_view>& ids) {
    // The caller's buffer is reused across records, so it must start empty each time.
    ids.clear();
    for (const auto& block : transcript.intervals) ids.push_back(transcript::gene_id(block.gid));
    // Most reads lie in one gene: then there is nothing to sort.
    if (std::all_of(ids.begin(), ids.end(), [&ids](std::string_view id) { return id == ids.front(); })) {
        if (!ids.empty() && ids.front() != transcript::NO_GENE_LABEL) mentions.add(ids.front());
        return;
    }
    // Mixed ids are deduplicated: A, B, A sorts to A, A, B and becomes A, B, so each is mentioned
    // once.
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    for (const std::string_view id : ids) {
        if (id != transcript::NO_GENE_LABEL) mentions.add(id);
    }
}

}  // namespace

void GeneMentions::add_to(transcript::GeneCounts& counts, const unannotated::SegmentNumbering& numbering) const {
    counts.add(transcript::NO_GENE_LABEL, 0);
    std::size_t start = 0;
    // Each end marks where an id stops: the text "ABCD" with ends 2 and 4 yields "AB" and then
    // "CD".
    for (const std::size_t end : ends_) {
        const std::string_view id(text_.data() + start, end - start);
        // An id that parses as a novel exon number is counted under its reading-order number
        // rather than its text.
        if (const auto number = transcript::novel_exon_number(id))
            counts.add_novel_exon(numbering(*number), 1);
        else
            counts.add(id, 1);
        start = end;
    }
}

namespace detail {

bool all_genes_overlapped(const transcript::Transcript& transcript, const annotation::Annotation& annotation) {
    // The gene must be set; records_to_transcripts checks t.gene before calling this.
    const std::string& gene = *transcript.gene;
    std::int64_t tested = 0, hits = 0;
    transcript::RegionTreeLookup trees;
    trees.reset(annotation);
    for (const auto& block : transcript.intervals) {
        if (block.gid == gene) continue;
        ++tested;
        // Walked in place: the nodes are only looked at, not copied.
        if (const auto* tree = trees.tree_of(block)) {
            tree->visit_hits(transcript::block_start(block), std::int64_t{transcript::block_end(block)} - 1,
                             [&](const annotation::TreeHit& hit) {
                                 if (hit.kind == types::FeatureKind::Gene && hit.node->metadata.id == gene) ++hits;
                             });
        }
        // A block may give several hits, so hits can overtake tested and meet it later: 2 hits on
        // the first block and 0 on the second give 2 == 2, which returns true.
        if (hits >= 1 && hits == tested) return true;
    }
    return false;
}

}  // namespace detail

BatchTranscripts records_to_transcripts(const bamstream::RecordBatch& records, unannotated::LockedSegmentSet& segments,
                                        const RecordConversionData& data, std::int32_t min_segment_length,
                                        FailingWriter* failing, const cli::Settings& settings) {
    BatchTranscripts results;
    unannotated::BatchSegments batch_segments(segments);
    // One transcript object for the whole batch: most records are set aside,
    // so their transcripts reuse its buffers, and a kept one is moved out.
    transcript::Transcript t;
    transcript::RecordScratch scratch;
    std::vector<std::string_view> gene_ids;
    std::string line;
    for (std::size_t i = 0; i < records.size(); ++i) {
        const bam1_t& record = records[i];
        // Flag-skipped records are counted here but never reach the SA count or become a
        // transcript.
        if (record.core.flag & SKIPPED_FLAGS) {
            ++data.counters->flag_filtered;
            continue;
        }
        const auto tags = bamstream::find_conversion_tags(record);
        if (transcript::sa_tag_text(tags)) ++data.counters->sa_reads;

        transcript::from_record(record, tags, records.match_ops(i), *data.target_names, *data.target_ids,
                                min_segment_length, scratch, t);
        transcript::annotate_transcript(t, *data.annotation, data.novel_exon_discovery, batch_segments,
                                        *data.target_ids, &settings, transcript::GeneChoice::DiscordantOnly);
        // Genes are noted for every converted record, whether it is kept or set aside.
        note_genes(t, results.gene_mentions, gene_ids);

        // A transcript is kept only when conversion or annotation set a discordance flag.
        bool keep = t.flags != 0;
        if (keep && t.gene && !t.intervals.empty() && detail::all_genes_overlapped(t, *data.annotation)) {
            TLOG_TRACE("All genes overlapped. Removing. Transcript: {}", t.to_string());
            // The flag ends up in the formatted line that is written to the failing file.
            t.flags |= transcript::discordance::REMOVED_FOR_OVERLAP;
            ++data.counters->removed_for_overlaps;
            keep = false;
        }
        if (keep) {
            // Kept ones are few: the next record builds its buffers anew.
            results.transcripts.push_back(std::move(t));
        } else if (failing) {
            line.clear();
            t.format(line);
            failing->write_line(line);
        }
    }
    results.occurrences = batch_segments.take_occurrences();
    return results;
}

}  // namespace tessaly::bam_scanner
