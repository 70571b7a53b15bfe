/*
 * Builds the process-wide lookup tables of the two vocabularies on first use and answers
 * name-to-code queries. A gene type's code is the row of its name in GENE_TYPE_NAMES, which lines
 * up with the GeneType values. A tag's code is the rank of its name among all tag names in byte
 * order, so the position of a name in TAG_DESCRIPTIONS does not affect its code. The tag-code
 * table reads its names from TAG_TABLE, so the first tag lookup builds TAG_TABLE before the code
 * table. All keys are views into the constexpr arrays here, which outlive every table.
 */
#include "tags/tags_impl.hpp"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

namespace tessaly::tags {
namespace {

// Row order is the code order.
constexpr std::array<std::string_view, GENE_TYPE_COUNT> GENE_TYPE_NAMES = {
    "IG_C_gene",
    "IG_C_pseudogene",
    "IG_D_gene",
    "IG_J_gene",
    "IG_J_pseudogene",
    "IG_V_gene",
    "IG_V_pseudogene",
    "IG_pseudogene",
    "Mt_rRNA",
    "Mt_tRNA",
    "TEC",
    "TR_C_gene",
    "TR_D_gene",
    "TR_J_gene",
    "TR_J_pseudogene",
    "TR_V_gene",
    "TR_V_pseudogene",
    "artifact",
    "lncRNA",
    "miRNA",
    "misc_RNA",
    "processed_pseudogene",
    "protein_coding",
    "pseudogene",
    "rRNA",
    "rRNA_pseudogene",
    "ribozyme",
    "sRNA",
    "scRNA",
    "scaRNA",
    "snRNA",
    "snoRNA",
    "transcribed_processed_pseudogene",
    "transcribed_unitary_pseudogene",
    "transcribed_unprocessed_pseudogene",
    "translated_processed_pseudogene",
    "translated_unprocessed_pseudogene",
    "unitary_pseudogene",
    "unprocessed_pseudogene",
    "vault_RNA",
    "unannotated_segment",
};

// The tag vocabulary with a short note on each tag. The order here does not
// matter: codes come from the byte order of the names.
constexpr std::array<std::pair<std::string_view, std::string_view>, TAG_COUNT> TAG_DESCRIPTIONS = {{
    {"3_nested_supported_extension", "The 3' end was extended using a transcript nested inside this one as support."},
    {"3_standard_supported_extension", "The 3' end was extended using an overlapping supporting transcript."},
    {"454_RNA_Seq_supported", "Supported by reads of 454 RNA sequencing."},
    {"5_nested_supported_extension", "The 5' end was extended using a transcript nested inside this one as support."},
    {"5_standard_supported_extension", "The 5' end was extended using an overlapping supporting transcript."},
    {"CAGE_supported_TSS", "The transcription start site is backed by CAGE data."},
    {"CCDS", "Part of the consensus coding sequence set."},
    {"Ensembl_canonical", "The single representative transcript chosen for its gene."},
    {"MANE_Plus_Clinical", "An extra transcript kept for clinically relevant variants."},
    {"MANE_Select", "The matched representative transcript agreed between annotation groups."},
    {"NAGNAG_splice_site", "Uses a NAGNAG acceptor, so two nearby splice sites are possible."},
    {"NMD_exception", "Would look like a decay target but is known to escape decay."},
    {"NMD_likely_if_extended", "Likely a decay target if its incomplete end were extended."},
    {"PAR", "Lies in a pseudoautosomal region and is annotated on both sex chromosomes."},
    {"RNA_Seq_supported_only", "Supported only by RNA sequencing reads."},
    {"RNA_Seq_supported_partial", "Partly supported by RNA sequencing reads."},
    {"RP_supported_TIS", "The translation start is backed by ribosome profiling."},
    {"TAGENE", "Built by the long-read targeted annotation pipeline."},
    {"alternative_3_UTR", "Differs from other transcripts only in its 3' untranslated region."},
    {"alternative_5_UTR", "Differs from other transcripts only in its 5' untranslated region."},
    {"appris_alternative_1", "Alternative isoform of the principal-isoform classifier, first class."},
    {"appris_alternative_2", "Alternative isoform of the principal-isoform classifier, second class."},
    {"appris_candidate", "Candidate principal isoform, undecided among several."},
    {"appris_candidate_ccds", "Candidate principal isoform that also belongs to the consensus set."},
    {"appris_candidate_highest_score", "Candidate principal isoform with the best score."},
    {"appris_candidate_longest", "Candidate principal isoform with the longest coding sequence."},
    {"appris_candidate_longest_ccds", "Longest candidate principal isoform within the consensus set."},
    {"appris_candidate_longest_seq", "Candidate principal isoform with the longest sequence."},
    {"appris_principal", "Principal isoform chosen by the isoform classifier."},
    {"appris_principal_1", "Principal isoform, first level of confidence."},
    {"appris_principal_2", "Principal isoform, second level of confidence."},
    {"appris_principal_3", "Principal isoform, third level of confidence."},
    {"appris_principal_4", "Principal isoform, fourth level of confidence."},
    {"appris_principal_5", "Principal isoform, fifth level of confidence."},
    {"artifactual_duplication", "A copy created by an assembly error, not a real duplication."},
    {"basic", "Belongs to the basic set: full-length or coding models of good quality."},
    {"bicistronic", "Holds two separate coding regions."},
    {"cds_end_NF", "The end of the coding region could not be confirmed."},
    {"cds_start_NF", "The start of the coding region could not be confirmed."},
    {"dotter_confirmed", "Checked by hand with dot-plot alignment."},
    {"downstream_ATG", "Translation may start at a later start codon."},
    {"exp_conf", "Confirmed by experiment."},
    {"fragmented_locus", "The locus is split over several assembly pieces."},
    {"inferred_exon_combination", "Exon combination inferred rather than seen in one piece of evidence."},
    {"inferred_transcript_model", "Model inferred from partial evidence."},
    {"low_sequence_quality", "Evidence sequence of poor quality."},
    {"mRNA_end_NF", "The end of the messenger RNA could not be confirmed."},
    {"mRNA_start_NF", "The start of the messenger RNA could not be confirmed."},
    {"ncRNA_host", "Hosts a small non-coding RNA."},
    {"nested_454_RNA_Seq_supported", "Nested model supported by 454 RNA sequencing reads."},
    {"non_ATG_start", "Translation starts at a codon other than ATG."},
    {"non_canonical_TEC", "Non-canonical splice site in a model still to be confirmed."},
    {"non_canonical_U12", "Non-canonical splice site of the minor spliceosome."},
    {"non_canonical_conserved", "Non-canonical splice site conserved across species."},
    {"non_canonical_genome_sequence_error", "Non-canonical splice site caused by an error of the reference."},
    {"non_canonical_other", "Non-canonical splice site of another kind."},
    {"non_canonical_polymorphism", "Non-canonical splice site caused by a polymorphism of the reference."},
    {"non_submitted_evidence", "Built from evidence not submitted to the public archives."},
    {"not_best_in_genome_evidence", "Built from evidence whose best genome match lies elsewhere."},
    {"not_organism_supported", "Built from evidence of another organism."},
    {"orphan", "Has no locus-level partner in the other annotation sets."},
    {"overlapping_locus", "Overlaps another locus."},
    {"overlapping_uORF", "An upstream open reading frame overlaps the coding region."},
    {"pseudo_consens", "Pseudogene whose consensus sequence is kept for reference."},
    {"readthrough_gene", "A gene that reads through two neighbouring genes."},
    {"readthrough_transcript", "A transcript that reads through two neighbouring genes."},
    {"reference_genome_error", "The reference sequence holds an error at this model."},
    {"retained_intron_CDS", "The coding region contains an intron that was retained."},
    {"retained_intron_final", "The last intron is retained."},
    {"retained_intron_first", "The first intron is retained."},
    {"retrogene", "A gene that arose from a retrotransposed copy."},
    {"seleno", "Holds a selenocysteine codon."},
    {"semi_processed", "Pseudogene with both processed and unprocessed traits."},
    {"sequence_error", "Evidence holds a sequencing error."},
    {"stop_codon_readthrough", "Translation reads through a stop codon."},
    {"upstream_ATG", "Translation may start at an earlier start codon."},
    {"upstream_uORF", "An upstream open reading frame lies before the coding region."},
}};

// Gives each name its row index, so "IG_C_gene" maps to 0, "protein_coding" to 22 and
// "unannotated_segment" to 40, the same values as GeneType. If a name appeared twice, emplace
// would keep the earlier row's code.
std::unordered_map<std::string_view, std::uint8_t> build_gene_str_to_int() {
    std::unordered_map<std::string_view, std::uint8_t> table;
    table.reserve(GENE_TYPE_NAMES.size());
    // The 41 rows fit in std::uint8_t, so the cast keeps every code unchanged.
    for (std::size_t code = 0; code < GENE_TYPE_NAMES.size(); ++code)
        table.emplace(GENE_TYPE_NAMES[code], static_cast<std::uint8_t>(code));
    return table;
}

// Keys and values are views into TAG_DESCRIPTIONS, so no text is copied. A repeated name would
// keep only its first description.
std::unordered_map<std::string_view, std::string_view> build_tag_table() {
    return {TAG_DESCRIPTIONS.begin(), TAG_DESCRIPTIONS.end()};
}

// Adding or removing a tag name shifts the codes of every name that sorts after it, which changes
// what cached codes mean. Codes already stored by another build depend on the same sorted order.
std::unordered_map<std::string_view, std::uint8_t> build_tag_to_int_table() {
    std::vector<std::string_view> names;
    names.reserve(TAG_COUNT);
    // The map's iteration order is unspecified, so the names are collected and sorted rather than
    // numbered as they come. Because the names come from the map's keys, each name appears only
    // once.
    for (const auto& [name, description] : TAG_TABLE.map()) names.push_back(name);
    // string_view compares as unsigned bytes, a prefix first.
    std::sort(names.begin(), names.end());
    std::unordered_map<std::string_view, std::uint8_t> table;
    table.reserve(names.size());
    for (std::size_t code = 0; code < names.size(); ++code) table.emplace(names[code], static_cast<std::uint8_t>(code));
    return table;
}

}  // namespace

// The constructor is constexpr and only stores the builder, so these objects are
// constant-initialized. No table is built until the first map() or lookup() call, even if that
// call comes from another file's static initializer.
const LazyTable<std::uint8_t> GENE_STR_TO_INT{build_gene_str_to_int};
const LazyTable<std::string_view> TAG_TABLE{build_tag_table};
// Its builder calls TAG_TABLE.map(), so the first use runs one call_once inside another. The two
// tables have separate once_flags, so the inner call does not wait on the outer one.
const LazyTable<std::uint8_t> TAG_TO_INT_TABLE{build_tag_to_int_table};

// Every code stored in GENE_STR_TO_INT is between 0 and 40 and names a declared GeneType, so the
// cast yields a listed value. For example, "lncRNA" gives code 18 and GeneType::lncRNA. A name
// that differs in any byte, such as "LncRNA", gives nothing.
std::optional<GeneType> gene_type_of(std::string_view name) {
    auto code = GENE_STR_TO_INT.lookup(name);
    if (!code) return std::nullopt;
    return static_cast<GeneType>(*code);
}

// Returns the lookup result as it is, so a known tag such as "CCDS" gives 6 and an unknown or
// differently cased name gives nothing.
std::optional<std::uint8_t> tag_code_of(std::string_view name) { return TAG_TO_INT_TABLE.lookup(name); }

}  // namespace tessaly::tags
