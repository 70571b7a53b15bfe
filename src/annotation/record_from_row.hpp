#pragma once
// The annotation record of one kept GTF row.

#include <string_view>

#include "gff/reader.hpp"
#include "types/annotation_records.hpp"

namespace tessaly::annotation {

// The record of a kept GTF row whose attributes are parsed: first = start - 1,
// last = end - 1, id = gene_id ":" gene_name, gene type and tag codes from
// the vocabularies. A row without gene_id or gene_name stops the program.
// The strand must be "+" or "-" and positions must fit (the caller checks).
// `texts` shares the texts that repeat the previous record's.
[[nodiscard]] types::TaggedIntervalMeta record_from_row(const gff::Record& row, std::string_view feature,
                                                        types::RecentTexts& texts);

}  // namespace tessaly::annotation
