/*
 * Checks find_conversion_tags, which returns the SA, im, CB, XC and CR fields of a record's aux
 * data, against htslib's bam_aux_get on records parsed from SAM text. It also checks that the scan
 * stops at data cut inside a field.
 */
#include "bamstream/aux_fields.hpp"

#include <string>

#include <gtest/gtest.h>

#include "bamstream/hts_handles.hpp"

namespace tessaly::bamstream {
namespace {

const std::string HEADER = "@SQ\tSN:chr1\tLN:1000\n";

RecordPtr parse(const std::string& tags) {
    HeaderPtr header(sam_hdr_parse(HEADER.size(), HEADER.c_str()));
    // A four-base read fully matched (4=) at chr1:1. The tab before the tags is added only when
    // there are tags, so "" gives a record without aux data.
    const std::string line = "r_ccs\t0\tchr1\t1\t60\t4=\t*\t0\t0\tACGT\t*" + (tags.empty() ? "" : "\t" + tags);
    // The kstring_t points at the line's own buffer; the const_cast is there because its field is
    // char*.
    kstring_t text{line.size(), line.size() + 1, const_cast<char*>(line.c_str())};
    auto record = make_record();
    EXPECT_GE(sam_parse1(&text, header.get(), record.get()), 0) << line;
    return record;
}

// The same fields as htslib's own lookup finds, whatever stands before them.
TEST(FindConversionTags, AgreesWithTagLookup) {
    // The five tags are mixed with fields of many types, B arrays and hex included, and two names
    // are reused with other types (SA:i, im:i). The scan must step over each type by its own size
    // to land on the same fields.
    const std::string cases[] = {
        "",
        "SA:Z:chr1,5,+,4=,60,0;",
        "NM:i:0\tBs:B:s,1,-2,3\tHX:H:1AE3\tSA:Z:x;\tim:Z:a,b",
        "fl:f:1.5\tdd:d:2.5\tch:A:x\tCB:i:7\tXC:Z:cell\tCR:Z:raw",
        "XC:Z:first\tCR:Z:second\tsm:c:-3\tBu:B:C,1,2\tim:i:70000\tSA:i:5",
    };
    for (const auto& tags : cases) {
        const auto record = parse(tags);
        const auto found = find_conversion_tags(*record);
        // Pointers are compared, so the very same byte of the record must be found, not just an
        // equal value.
        EXPECT_EQ(found.sa, bam_aux_get(record.get(), "SA")) << tags;
        EXPECT_EQ(found.im, bam_aux_get(record.get(), "im")) << tags;
        EXPECT_EQ(found.cb, bam_aux_get(record.get(), "CB")) << tags;
        EXPECT_EQ(found.xc, bam_aux_get(record.get(), "XC")) << tags;
        EXPECT_EQ(found.cr, bam_aux_get(record.get(), "CR")) << tags;
    }
}

TEST(FindConversionTags, StopsAtDataThatEndsInsideAField) {
    auto record = parse("SA:Z:abc\tim:Z:de");
    // cut the last field's text before its terminating zero
    record->l_data -= 2;
    const auto found = find_conversion_tags(*record);
    EXPECT_NE(found.sa, nullptr);
    EXPECT_EQ(found.im, nullptr);
}

}  // namespace
}  // namespace tessaly::bamstream
