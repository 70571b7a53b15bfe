/*
 * Tests parse_sa_entry, which reads one comma-separated SA entry (name, position, strand, CIGAR,
 * mapping quality, edit distance) into a supplementary Segment. A missing or malformed field stops
 * it with a StopError. stop_message returns that error's text, or a marker if nothing stopped, so
 * each case compares one string.
 */
#include <gtest/gtest.h>

#include "transcript/sa_entry.hpp"
#include "util/stop.hpp"

namespace tessaly::transcript {
namespace {

using K = CigarKind;

std::string stop_message(std::string_view entry) {
    try {
        (void)parse_sa_entry(entry);
    } catch (const util::StopError& e) {
        return e.what();
    }
    return "(no stop)";
}

TEST(ParseSaEntry, BuildsASupplementarySegment) {
    const Segment segment = parse_sa_entry("chr5,1000,+,100=,60,0");
    Segment expected;
    expected.rname = "chr5";
    expected.ops = {{K::SequenceMatch, 100}};
    // The 1-based SA position 1000 becomes the 0-based 999.
    expected.pos = 999;
    expected.strand = true;
    expected.supplementary = true;
    expected.mapq = 60;
    EXPECT_EQ(segment, expected);
}

TEST(ParseSaEntry, ReadsFieldsByTheirRules) {
    struct Case {
        std::string_view entry;
        std::int64_t pos;
        bool strand;
        std::uint8_t mapq;
    };
    // Only an exact + gives the forward strand, and fields after the sixth are ignored. Numbers
    // accept a leading +. Position 0 becomes -1 and -3 becomes -4. The edit distance takes any
    // signed 32-bit value.
    const Case cases[] = {
        {"chr5,1000,-,100=,60,0", 999, false, 60},
        {"chr5,1000,x,100=,60,0", 999, false, 60},
        {"chr5,1000,++,100=,60,0", 999, false, 60},
        {"chr5,1000,+,100=,60,0,", 999, true, 60},
        {"chr5,1000,+,100=,60,0,extra,more", 999, true, 60},
        {"chr5,0,+,100=,255,-1", -1, true, 255},
        {"chr5,+7,+,100=,+0,65536", 6, true, 0},
        {"chr5,-3,+,100=,60,-2147483648", -4, true, 60},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        const Segment segment = parse_sa_entry(c.entry);
        EXPECT_EQ(segment.pos, c.pos);
        EXPECT_EQ(segment.strand, c.strand);
        EXPECT_EQ(segment.mapq, c.mapq);
        EXPECT_TRUE(segment.supplementary);
    }
}

TEST(ParseSaEntry, KeepsEmptyNameAndEmptyCigar) {
    // Empty name and CIGAR fields pass through as empty. M operations are kept here, and
    // walk_cigar is what refuses them.
    const Segment segment = parse_sa_entry(",5,+,,1,2");
    EXPECT_EQ(segment.rname, "");
    EXPECT_TRUE(segment.ops.empty());
    EXPECT_EQ(segment.pos, 4);
    EXPECT_EQ(parse_sa_entry("c,1,+,100M,1,1").ops, (std::vector<CigarOp>{{K::Match, 100}}));
}

TEST(ParseSaEntry, StopsOnMalformedEntries) {
    const auto missing = [](std::string_view entry, std::string_view field) {
        return "The SA entry \"" + std::string(entry) + "\" has no " + std::string(field) + " field";
    };
    // Value errors carry this prefix followed by the field, its quoted text and the reason. CIGAR
    // errors pass parse_cigar's message on unchanged.
    const std::string failed = "called `Result::unwrap()` on an `Err` value: ";
    struct Case {
        std::string_view entry;
        std::string message;
    };
    // A missing field is named by the first one absent in field order, and the message quotes the
    // whole entry. -9223372036854775808 is refused as too small even though it is the smallest
    // 64-bit value.
    const Case cases[] = {
        {"", missing("", "position")},
        {"chr5", missing("chr5", "position")},
        {"chr5,1000", missing("chr5,1000", "strand")},
        {"chr5,1000,+", missing("chr5,1000,+", "CIGAR")},
        {"chr5,1000,+,100=", missing("chr5,1000,+,100=", "mapping quality")},
        {"chr5,1000,+,100=,60", missing("chr5,1000,+,100=,60", "edit distance")},
        {"chr5,,+,100=,60,0", failed + "SA position \"\": empty"},
        {"chr5,1x,+,100=,60,0", failed + "SA position \"1x\": invalid digit"},
        {"chr5,+,+,100=,60,0", failed + "SA position \"+\": invalid digit"},
        {"chr5,+-1,+,100=,60,0", failed + "SA position \"+-1\": invalid digit"},
        {"chr5,9223372036854775808,+,100=,60,0", failed + "SA position \"9223372036854775808\": too large"},
        {"chr5,-9223372036854775809,+,100=,60,0", failed + "SA position \"-9223372036854775809\": too small"},
        {"chr5,-9223372036854775808,+,100=,60,0", failed + "SA position \"-9223372036854775808\": too small"},
        {"chr5,1000,+,100=,256,0", failed + "SA mapping quality \"256\": too large"},
        {"chr5,1000,+,100=,-1,0", failed + "SA mapping quality \"-1\": invalid digit"},
        {"chr5,1000,+,100=,-0,0", failed + "SA mapping quality \"-0\": invalid digit"},
        {"chr5,1000,+,100=,60,", failed + "SA edit distance \"\": empty"},
        {"chr5,1000,+,100=,60,2147483648", failed + "SA edit distance \"2147483648\": too large"},
        {"chr5,1000,+,*,60,0", failed + "Expected length before cigar operation [0-9]+[MIDNSHP=X]"},
        {"chr5,1000,+,5=5S5=,60,0",
         failed + "Soft clips ('S') can only have hard clips ('H') between them and the end of the CIGAR string."},
        // The position is read before a later field is found missing.
        {"chr5,x,+", failed + "SA position \"x\": invalid digit"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        EXPECT_EQ(stop_message(c.entry), c.message);
    }
}

}  // namespace
}  // namespace tessaly::transcript
