#pragma once
// Reading the gene name out of an annotation identifier.

#include <string_view>

namespace tessaly::annotation {

// The text after the first ":" of `id` (possibly empty), or the whole `id`
// when it holds no ":". Annotation ids are gene id ":" gene name, so this is
// the gene name that keys the gene map and the overlap groups.
[[nodiscard]] inline std::string_view strip_gene_id(std::string_view id) {
    const auto colon = id.find(':');
    return colon == std::string_view::npos ? id : id.substr(colon + 1);
}

}  // namespace tessaly::annotation
