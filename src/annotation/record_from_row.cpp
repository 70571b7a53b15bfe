/*
 * Builds one tagged interval record from a parsed GTF row. It checks that gene_id and gene_name
 * are present, turns the gene_type and tag attributes into codes, and moves the row's 1-based
 * inclusive positions to 0-based. Each text goes through `texts`, so a text equal to the previous
 * record's is shared. Scratch buffers in `texts` are reused from row to row.
 */
#include "annotation/record_from_row.hpp"

#include "util/stop.hpp"

namespace tessaly::annotation {

using namespace types;

TaggedIntervalMeta record_from_row(const gff::Record& row, std::string_view feature, RecentTexts& texts) {
    // A row with no attributes cannot hold gene_id, so it stops with that message.
    if (row.attribute_count == 0) util::stop("Missing feature annotation 'gene_id'");

    GeneTypeValue gene_type;  // null when the row has none
    if (const auto type_name = row.first_value("gene_type")) {
        const auto code = tags::gene_type_of(*type_name);
        // A known type is encoded by its code; any other type keeps its own text.
        gene_type = GeneTypeValue::from_encoded(
            texts.gene_type.get(code ? GeneTypeValue::encode_known(*code, texts.encoded_scratch)
                                     : GeneTypeValue::encode_other(*type_name, texts.encoded_scratch)));
    }
    const auto gene_id = row.first_value("gene_id");
    if (!gene_id) util::stop("Missing feature annotation 'gene_id'");
    const auto gene_name = row.first_value("gene_name");
    if (!gene_name) util::stop("Missing feature annotation 'gene_name'");

    // Scratch space reused from row to row: no allocation per row.
    std::vector<std::uint8_t>& tag_codes = texts.tag_scratch;
    tag_codes.clear();
    for (std::size_t i = 0; i < row.attribute_count; ++i) {
        const gff::Attribute& attribute = row.attributes[i];
        if (attribute.key != "tag") continue;
        // Tag values without a code are dropped.
        if (const auto code = tags::tag_code_of(attribute.value)) tag_codes.push_back(*code);
    }

    TaggedIntervalMeta record;
    // For example, start 100 and end 200 give first 99 and last 199.
    record.first = static_cast<std::int32_t>(row.start - 1);
    record.last = static_cast<std::int32_t>(row.end - 1);
    IntervalMeta& meta = record.meta;
    meta.rname = texts.rname.get(row.seqname);
    std::string& id = texts.id_scratch;
    id.assign(*gene_id).append(":").append(*gene_name);
    meta.id = texts.id.get(id);
    meta.feature = texts.feature.get(feature);
    // Any strand other than "+" reads as minus.
    meta.strand = row.strand == "+";
    meta.gene_type = std::move(gene_type);
    // With no recognised tags, meta.tags keeps its default.
    if (!tag_codes.empty())
        meta.tags = TagCodes::from_encoded(texts.tags.get(TagCodes::encode(tag_codes, texts.encoded_scratch)));
    return record;
}

}  // namespace tessaly::annotation
