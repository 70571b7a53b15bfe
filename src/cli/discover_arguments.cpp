/*
 * Builds the table of the discover subcommand's arguments and makes it the argument_table of
 * Settings. argument_definitions.hpp derives from that table the options on the command, the
 * conversion into Settings, the long help and the debug form. make_table lists one entry per
 * option, each pairing a definition with the Settings field it fills; four definitions come
 * ready-made from shared_arguments.hpp. argument_table builds the list once, on its first call,
 * and hands out views of it. debug_append renders a Settings through the same table.
 */
#include "cli/discover_arguments.hpp"

#include <string>
#include <vector>

#include "cli/shared_arguments.hpp"

namespace tessaly::cli {

namespace {

using Kind = ArgumentKind;

// Used twice: as the short help and as the start of the long help, which appends a period and a
// warning about the cached format. The text therefore ends without a period, and an edit to it
// reaches both forms.
const std::string REFERENCE_HELP =
    "Reference gene annotations in GTF format. We also accept `gtf.bin` files as built by "
    "`tessaly gff-cache`. This file must have `bin` as its suffix to be recognized. We also "
    "support gtf.bin.xz and gtf.bin.gz, compressed by xz and gzip, respectively. Recognition is "
    "based entirely on filename";

// Built on first use: some defaults are rendered from the typed defaults of
// `Settings`, so that the help shows exactly the value a run starts with.
std::vector<Argument<Settings>> make_table() {
    // A default-constructed Settings supplies the values for every default rendered with
    // render_default, so the help shows, and the conversion reads back, exactly the field's
    // initial value. Defaults written out as literals, such as "0.25", "4096", "8", "1" or
    // "MEDIUM", are not tied to Settings. Because defaults are converted as if typed, such a
    // literal is the value a run starts with when the option is absent. Among the flags, some
    // carry "false" as text and the rest leave default_text empty and take their kind's default.
    const Settings typed{};
    // Entry order is the order in which options are added and listed in the help, and in which
    // fields are converted and shown in the debug form. Designated initialisers must name
    // ArgumentDefinition's members in declared order (id, short_name, long_name, value_name,
    // default_text, kind, marks, help, long_help), and each field pointer's type must be one of
    // FieldOf<Settings>'s alternatives, or the entry won't compile. An entry without kind is Set.
    // bam_fn is the positional input, and trailing makes every word after its first value an
    // input. Hidden entries still parse but stay out of the help.
    return {
        {{.id = "additional_bams",
          .short_name = "b",
          .value_name = "ADDITIONAL_BAMS",
          .kind = Kind::Append,
          .help = "Aligned Tarnel data in BAM format. Accepts a path to a bam, a url (if compiled "
                  "with curl support), or a fofn (file-of-filenames) file with one filename or "
                  "url per line"},
         &Settings::additional_bams},
        {{.id = "bam_fn",
          .value_name = "FILE",
          .kind = Kind::Positional,
          .marks = {.trailing = true}},
         &Settings::bam_fn},
        {{.id = "reference_gtf_fn",
          .short_name = "g",
          .long_name = "gtf",
          .value_name = "REF",
          .marks = {.required = true},
          .help = REFERENCE_HELP,
          .long_help = REFERENCE_HELP +
                       ".\n\nWarning: the binary cached format has been altered since 0.3.3. You "
                       "may need to re-generate your binary annotations."},
         &Settings::reference_gtf_fn},
        {{.id = "output_prefix",
          .short_name = "o",
          .long_name = "output-prefix",
          .value_name = "OUTPUT",
          .default_text = "none",
          .marks = {.required = true},
          .help = "Output prefix"},
         &Settings::output_prefix},
        {{.id = "min_fusion_quality",
          .short_name = "Q",
          .long_name = "min-fusion-quality",
          .value_name = "MIN_FUSION_QUALITY",
          .default_text = "MEDIUM",
          .help = "Determine the minimum fusion quality to emit. Choices: must be LOW or MEDIUM"},
         &Settings::min_fusion_quality},
        {{.id = "threads",
          .short_name = "t",
          .long_name = "threads",
          .value_name = "THREADS",
          .default_text = render_default(typed.threads),
          .help = "Number of threads. Defaults to available parallelism"},
         &Settings::threads},
        {{.id = "min_coverage",
          .short_name = "c",
          .long_name = "min-coverage",
          .value_name = "MIN_COVERAGE",
          .default_text = render_default(typed.min_coverage),
          .help = "Real-cell filtering for single-cell data. Tarnel reads annotated with zero "
                  "\"rc\" tag value will be filtered. Assigns \"low confidence\" to fusion calls "
                  "with read coverage below the minimum coverage threshold"},
         &Settings::min_coverage},
        {{.id = "min_min_mapq",
          .long_name = "min-min-mapq",
          .value_name = "MIN_MIN_MAPQ",
          .default_text = render_default(typed.min_min_mapq),
          .marks = {.hidden = true},
          .help = "Assigns \"low confidence\" to fusion calls with a mean mapq is below the "
                  "threshold"},
         &Settings::min_min_mapq},
        {{.id = "min_mean_identity",
          .short_name = "i",
          .long_name = "min-mean-identity",
          .value_name = "MIN_MEAN_IDENTITY",
          .default_text = render_default(typed.min_mean_identity),
          .help = "Assigns \"low confidence\" to fusion calls where the mean alignment identity "
                  "is below the threshold"},
         &Settings::min_mean_identity},
        {{.id = "min_mean_mapq",
          .short_name = "p",
          .long_name = "min-mean-mapq",
          .value_name = "MIN_MEAN_MAPQ",
          .default_text = render_default(typed.min_mean_mapq),
          .help = "Assigns \"low confidence\" to fusion calls where the mean mapq is below the "
                  "threshold"},
         &Settings::min_mean_mapq},
        {{.id = "min_fusion_read_fraction",
          .short_name = "M",
          .long_name = "min-fusion-read-fraction",
          .value_name = "MIN_FUSION_READ_FRACTION",
          .default_text = "0.25",
          .help = "Remove breakpoint pairs from groups if they have gene alignments which fewer "
                  "than \\[arg\\] reads in group have"},
         &Settings::min_fusion_read_fraction},
        {{.id = "max_variability",
          .short_name = "s",
          .long_name = "max-variability",
          .value_name = "MAX_VARIABILITY",
          .default_text = render_default(typed.max_variability),
          .help = "Assigns \"low confidence\" to fusion calls with the mean breakpoint distance "
                  "is above the threshold"},
         &Settings::max_variability},
        {{.id = "max_readthrough",
          .short_name = "a",
          .long_name = "max-readthrough",
          .value_name = "MAX_READTHROUGH",
          .default_text = render_default(typed.max_readthrough),
          .help = "Assigns \"low confidence\" to fusion calls spanning two genes below the "
                  "readthrough threshold."},
         &Settings::max_readthrough},
        {{.id = "max_genes_in_event",
          .short_name = "m",
          .long_name = "max-genes-in-event",
          .value_name = "MAX_GENES_IN_EVENT",
          .default_text = render_default(typed.max_genes_in_event),
          .help = "Mark fusion groups involving > \\[arg\\] genes as low quality. This is a "
                  "common source of false positives"},
         &Settings::max_genes_in_event},
        {{.id = "real_cell_filtering",
          .short_name = "r",
          .long_name = "real-cell-filtering",
          .value_name = "REAL_CELL_FILTERING",
          .default_text = "false",
          .kind = Kind::Flag},
         &Settings::real_cell_filtering},
        {{.id = "breakpoint_group_distance",
          .short_name = "d",
          .long_name = "breakpoint-group-distance",
          .value_name = "MAX_CLUST_DIST",
          .default_text = render_default(typed.breakpoint_group_distance),
          .marks = {.hidden = true},
          .help = "Maximum allowed distance (in bp) for clustering breakpoints"},
         &Settings::breakpoint_group_distance},
        {{.id = "unannotated_bed",
          .short_name = "u",
          .long_name = "unannotated_bed",
          .value_name = "UNANNOTATED_OUTPUT_BED",
          .default_text = "unannotated.bed",
          .marks = {.hidden = true},
          .help = "Output bed file for unannotated aligned intervals (\"exons\")"},
         &Settings::unannotated_bed},
        {{.id = "breakpoint_bed",
          .short_name = "B",
          .long_name = "breakpoints",
          .value_name = "BREAKPOINTS",
          .default_text = "breakpoints.bed",
          .marks = {.hidden = true}},
         &Settings::breakpoint_bed},
        {{.id = "min_segment_length",
          .short_name = "l",
          .long_name = "min-segment-length",
          .value_name = "MIN_SEGLEN",
          .default_text = "1",
          .marks = {.hidden = true},
          .help = "Minimum alignment length, alignments below the threshold will be filtered "
                  "before clustering"},
         &Settings::min_segment_length},
        {{.id = "allow_immune",
          .long_name = "allow-immune",
          .value_name = "ALLOW_IMMUNE",
          .kind = Kind::Flag,
          .help = "Permit fusion events identified involving primarily immunological genes and "
                  "their pseudogenes.\nThese are a common source of false positives and we mark "
                  "them low-quality by default."},
         &Settings::allow_immune},
        {{.id = "immune_all",
          .long_name = "immune-all",
          .value_name = "IMMUNE_ALL",
          .kind = Kind::Flag,
          .marks = {.hidden = true},
          .help = "If allow_immune is not set, this causes immune filtering to be less strict;\n"
                  "When enabled, this flag only filters events where all genes are "
                  "immunological rather than only requiring a majority."},
         &Settings::immune_all},
        {{.id = "allow_mito",
          .long_name = "allow-mito",
          .value_name = "ALLOW_MITO",
          .kind = Kind::Flag,
          .help = "Permit fusion events identified involving mitochondrial genes.\nThese are a "
                  "common source of false positives and we mark them low-quality by default."},
         &Settings::allow_mito},
        {{.id = "prom_filter",
          .long_name = "prom-filter",
          .value_name = "PROM_FILTER",
          .default_text = "8",
          .help = "Filter rarer events involving genes with high numbers of fusion partners.\n"
                  "These are a common source of false positives.\n"
                  "Disable by setting `--prom-filter 0`."},
         &Settings::prom_filter},
        {{.id = "emit_readthrough",
          .short_name = "R",
          .long_name = "emit-readthrough",
          .value_name = "EMIT_READTHROUGH",
          .kind = Kind::Flag,
          .marks = {.hidden = true},
          .help = "To emit ReadThrough events. These are not emitted by default"},
         &Settings::emit_readthrough},
        {{.id = "disable_sense_antisense",
          .short_name = "S",
          .long_name = "disable-sense-antisense",
          .value_name = "DISABLE_SENSE_ANTISENSE",
          .kind = Kind::Flag,
          .marks = {.hidden = true},
          .help = "Disable SenseAntisense events. These are emitted by default, but the effects "
                  "of including them on false positives have not been tested"},
         &Settings::disable_sense_antisense},
        {{.id = "emit_overlapping",
          .short_name = "O",
          .long_name = "emit-overlapping",
          .value_name = "EMIT_OVERLAPPING",
          .kind = Kind::Flag,
          .marks = {.hidden = true},
          .help = "To emit overlapping gene events. These are not emitted by default"},
         &Settings::emit_overlapping},
        {{.id = "emit_all_breakpoints",
          .short_name = "w",
          .long_name = "emit-all-breakpoints",
          .value_name = "EMIT_ALL_BREAKPOINTS",
          .kind = Kind::Flag,
          .marks = {.hidden = true}},
         &Settings::emit_all_breakpoints},
        {{.id = "batch_size",
          .short_name = "C",
          .long_name = "chunk-size",
          .value_name = "BATCH_SIZE",
          .default_text = "4096",
          .marks = {.hidden = true}},
         &Settings::batch_size},
        {{.id = "profile",
          .long_name = "profile",
          .value_name = "PROFILE",
          .kind = Kind::Flag,
          .marks = {.hidden = true},
          .help = "Enables code profiling"},
         &Settings::profile},
        {transcript_support_level_definition(), &Settings::transcript_support_level},
        {allow_lnc_rna_definition(), &Settings::allow_lnc_rna},
        {{.id = "min_fusion_fraction",
          .long_name = "min-fusion-fraction",
          .value_name = "MIN_FUSION_FRACTION",
          .default_text = render_default(typed.min_fusion_fraction),
          .help = "Minimum fusion fraction relative to transcript count"},
         &Settings::min_fusion_fraction},
        {verbosity_definition(/*global=*/true), &Settings::verbosity},
        {log_level_definition(LevelNameCase::Upper, /*global=*/true), &Settings::log_level},
        {{.id = "failing_transcripts",
          .long_name = "failing-transcripts",
          .value_name = "FAILING_TRANSCRIPTS",
          .kind = Kind::Flag,
          .marks = {.hidden = true},
          .help = "Emit failing transcripts to separate file for debugging purposes"},
         &Settings::failing_transcripts},
        {{.id = "gene_centric_clustering",
          .long_name = "gene-centric-clustering",
          .value_name = "GENE_CENTRIC_CLUSTERING",
          .kind = Kind::Flag,
          .marks = {.hidden = true},
          .help = "Use gene-centric clustering instead of coordinate-based"},
         &Settings::gene_centric_clustering},
        {{.id = "allow_no_genes",
          .long_name = "allow-no-genes",
          .value_name = "ALLOW_NO_GENES",
          .kind = Kind::Flag,
          .marks = {.hidden = true},
          .help = "Permit breakpoint groups between all unannotated exons. By default, we remove "
                  "these. Events between an annotated gene and an unannotated exon are still "
                  "reported"},
         &Settings::allow_no_genes},
        {{.id = "novel_exon_discovery",
          .short_name = "n",
          .long_name = "novel-exon-discovery",
          .value_name = "novelexons",
          .default_text = "false",
          .kind = Kind::Flag,
          .marks = {.hidden = true},
          .help = "Whether to discover \"novel exons\""},
         &Settings::novel_exon_discovery},
        {{.id = "emit_novel_exons",
          .short_name = "A",
          .long_name = "emit-novel-exons",
          .value_name = "EMIT_NOVEL_EXONS",
          .kind = Kind::Flag,
          .marks = {.hidden = true},
          .help = "To emit unannotated exon events. These are not emitted by default"},
         &Settings::emit_novel_exons},
        {{.id = "extended_prior",
          .short_name = "E",
          .long_name = "extended-prior",
          .value_name = "EXTENDED_PRIOR",
          .kind = Kind::Flag,
          .marks = {.hidden = true},
          .help = "Use prioritized priors. If the best prior is not found, use next-best genes if "
                  "any are found"},
         &Settings::extended_prior},
    };
}

}  // namespace

// The definition that the primary template's declaration in argument_definitions.hpp resolves to
// for Settings. define_arguments, from_arguments, use_long_help and debug_append_fields all
// iterate the span it returns.
template <>
std::span<const Argument<Settings>> argument_table<Settings>() {
    // A function-local static, so make_table runs only on the first call, and the language
    // guarantees that this initialisation happens once even when first calls overlap. Every later
    // call returns a span over the same vector, which lives until the program ends, so a caller
    // may keep the span. The rendered defaults are fixed at that first call.
    static const std::vector<Argument<Settings>> table = make_table();
    return table;
}

// Writes the name "Settings", then each field under its table id, in table order. A field added to
// the table shows up here with no further change, and a Settings field left out of the table
// doesn't show at all.
void debug_append(std::string& out, const Settings& settings) {
    debug_append_fields(out, "Settings", settings);
}

}  // namespace tessaly::cli
