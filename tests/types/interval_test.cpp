/*
 * Checks the text and debug forms of the alignment block Interval and its conversion from an
 * annotation INode. The text form is the reference with a strand sign, pos-end, the query range
 * after "qpos", the gid, the sa flag, and then NM and MQ only when set; the debug form lists every
 * field, with optionals as Some or None.
 */
#include <gtest/gtest.h>

#include "types/interval.hpp"
#include "util/debug_form.hpp"

namespace tessaly::types {
namespace {

Interval example() {
    Interval b;
    b.rname = "chr1";
    b.tid = 0;
    b.pos = 100;
    b.end = 150;
    b.qstart = 0;
    b.qend = 50;
    b.strand = true;
    b.nm = 2;
    b.mapq = 60;
    b.identity = 0.96f;
    return b;
}

TEST(IntervalFormat, PrintsTextForm) {
    Interval b = example();
    b.gid = "G1:ABC";
    EXPECT_EQ(b.to_string(), "chr1+:100-150:qpos:0-50:G1:ABC:false:NM2:MQ60");

    Interval bare;
    bare.rname = "chrX";
    bare.strand = false;
    bare.sa = true;
    bare.pos = -1;
    bare.end = 4294967296;
    bare.gid = "a|b";
    // With nm and mapq unset, the text ends at the sa flag; pos and end are signed and wider than
    // 32 bits, so -1 and 4294967296 print as is, and a '|' inside the gid is not escaped.
    EXPECT_EQ(bare.to_string(), "chrX-:-1-4294967296:qpos:0-0:a|b:true");

    // A mapq of 0 still prints, so only an absent value drops the field.
    bare.mapq = 0;
    EXPECT_EQ(bare.to_string(), "chrX-:-1-4294967296:qpos:0-0:a|b:true:MQ0");
}

TEST(IntervalFormat, PrintsDebugForm) {
    EXPECT_EQ(util::debug_string(example()),
              "Interval { rname: \"chr1\", tid: 0, pos: 100, end: 150, qstart: 0, qend: 50, strand: true, "
              "gid: \"\", sa: false, nm: Some(2), mapq: Some(60), identity: Some(0.96) }");
    Interval b;
    b.rname = "a\"b";
    b.identity = -1.5f;
    const std::string text = util::debug_string(std::vector<Interval>{b, b});
    // rfind from position 0 is a starts-with check; it shows that tid defaults to -1 and that
    // quotes in the name are escaped.
    EXPECT_EQ(text.rfind("[Interval { rname: \"a\\\"b\", tid: -1,", 0), 0u);
    EXPECT_NE(text.find("nm: None, mapq: None, identity: Some(-1.5) }, Interval {"), std::string::npos);
}

}  // namespace
}  // namespace tessaly::types

#include "types/annotation_records.hpp"

namespace tessaly::types {
namespace {

TEST(IntervalFromInode, ConvertsClosedToHalfOpenRanges) {
    Interval block;
    block.rname = "chr2";
    block.pos = 100;
    block.end = 200;
    block.strand = false;
    block.gid = "G1:ABC";
    const INode node = INode::from_interval(block, util::SharedText("exon"));
    EXPECT_EQ(node.first, 100);
    EXPECT_EQ(node.last, 200);

    const Interval back = Interval::from_inode(node);
    // from_inode adds one to last, so 200 becomes end 201; the query range prints as 0-0, and tid
    // and identity keep their defaults.
    EXPECT_EQ(back.to_string(), "chr2-:100-201:qpos:0-0:G1:ABC:false");
    EXPECT_EQ(back.tid, -1);
    EXPECT_FALSE(back.identity);
}

}  // namespace
}  // namespace tessaly::types
