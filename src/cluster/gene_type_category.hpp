#pragma once
// Whether a gene is immunological (IG and TR genes) or a pseudogene, from the
// gene type of its annotation: the event score downgrades events made of
// such genes.

#include <cstdint>
#include <string_view>

#include "annotation/annotation.hpp"

namespace tessaly::cluster {

namespace gene_category {
inline constexpr std::uint8_t PSEUDOGENE = 1;
inline constexpr std::uint8_t IMMUNOLOGICAL = 2;
}  // namespace gene_category

// The category bits of the gene type of the gene's first collapsed node; 0
// for a gene not in the gene map, without a type, or of a type outside the
// vocabulary. The gene is looked up by the second ':'-separated piece of
// `name` (a name of one piece whole).
[[nodiscard]] std::uint8_t gene_type_category(const annotation::Annotation& annotation, std::string_view name);

}  // namespace tessaly::cluster
