/*
 * Gives a gene name its category bits (immunological, pseudogene) from the gene type its
 * annotation records. A compile-time table, indexed by gene type code, holds the bits, and
 * gene_type_category looks the name up after reducing it with discordance_gene_name.
 */
#include "cluster/gene_type_category.hpp"

#include <array>

#include "tags/tags_impl.hpp"
#include "transcript/gene_label.hpp"
#include "util/stop.hpp"

namespace tessaly::cluster {
namespace {

using tags::GeneType;

constexpr std::array<std::uint8_t, tags::GENE_TYPE_COUNT> category_table() {
    // Zero-initialized, so unlisted types get no bits. IG and TR pseudogene types are in both
    // lists and get both bits.
    std::array<std::uint8_t, tags::GENE_TYPE_COUNT> table{};
    for (GeneType type : {GeneType::IG_C_gene, GeneType::IG_C_pseudogene, GeneType::IG_D_gene, GeneType::IG_J_gene,
                          GeneType::IG_J_pseudogene, GeneType::IG_V_gene, GeneType::IG_V_pseudogene,
                          GeneType::IG_pseudogene, GeneType::TR_C_gene, GeneType::TR_D_gene, GeneType::TR_J_gene,
                          GeneType::TR_J_pseudogene, GeneType::TR_V_gene, GeneType::TR_V_pseudogene})
        table[static_cast<std::size_t>(type)] |= gene_category::IMMUNOLOGICAL;
    // rRNA_pseudogene is not among them.
    for (GeneType type :
         {GeneType::IG_C_pseudogene, GeneType::IG_J_pseudogene, GeneType::IG_V_pseudogene, GeneType::IG_pseudogene,
          GeneType::TR_J_pseudogene, GeneType::TR_V_pseudogene, GeneType::processed_pseudogene, GeneType::pseudogene,
          GeneType::transcribed_processed_pseudogene, GeneType::transcribed_unitary_pseudogene,
          GeneType::transcribed_unprocessed_pseudogene, GeneType::translated_processed_pseudogene,
          GeneType::translated_unprocessed_pseudogene, GeneType::unitary_pseudogene, GeneType::unprocessed_pseudogene})
        table[static_cast<std::size_t>(type)] |= gene_category::PSEUDOGENE;
    return table;
}

constexpr std::array<std::uint8_t, tags::GENE_TYPE_COUNT> CATEGORY_OF_TYPE = category_table();

}  // namespace

std::uint8_t gene_type_category(const annotation::Annotation& annotation, std::string_view name) {
    // The same piece as the discordance reading of a label.
    const std::string_view lookup = transcript::discordance_gene_name(name);
    const auto& genes = annotation.gene_map();
    const auto it = genes.find(lookup);
    // A name missing from the annotation has no category.
    if (it == genes.end()) return 0;
    if (it->second.empty()) util::stop("Expected non-empty interval list");
    // Only the first interval's metadata decides the type.
    const auto& gene_type = it->second.front().metadata.gene_type;
    if (!gene_type) return 0;
    const std::optional<GeneType> code = gene_type->known_code();
    // An unrecognized code, or one past the table, yields 0 instead of indexing out of range.
    if (!code || static_cast<std::size_t>(*code) >= CATEGORY_OF_TYPE.size()) return 0;
    return CATEGORY_OF_TYPE[static_cast<std::size_t>(*code)];
}

}  // namespace tessaly::cluster
