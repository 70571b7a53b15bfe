// The events-file line of a group.

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "cluster/breakpoint_pair_group.hpp"
#include "cluster/group_evidence.hpp"
#include "support/event_fixture.hpp"
#include "util/stop.hpp"

namespace tessaly::cluster {
namespace {

using types::AlignmentClass;

// One empty annotation, built on first use, serves every line built here, since these tests depend
// only on the group and its transcripts.
const annotation::Annotation& no_annotation() {
    static const annotation::Annotation annotation;
    return annotation;
}

// std::getline drops a trailing empty field, so one is added back when the text ends with the
// separator: "a;" gives "a" and "". An empty text gives no parts.
std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::stringstream stream(text);
    std::string part;
    while (std::getline(stream, part, separator)) parts.push_back(part);
    if (!text.empty() && text.back() == separator) parts.emplace_back();
    return parts;
}

// The key=value fields of the INFO and EXTRA columns.
std::map<std::string, std::string> fields(const std::string& line) {
    // An events line has twelve tab columns. The last two, at indices 10 and 11, are the INFO and
    // EXTRA lists, so the keys of both land in one map.
    const auto columns = split(line, '\t');
    EXPECT_EQ(columns.size(), 12u) << line;
    std::map<std::string, std::string> out;
    for (std::size_t column = 10; column < columns.size(); ++column) {
        for (const std::string& entry : split(columns[column], ';')) {
            const auto equals = entry.find('=');
            // A later duplicate key overwrites an earlier one. An entry without '=' becomes both
            // key and value, because npos + 1 wraps to 0.
            out[entry.substr(0, equals)] = entry.substr(equals + 1);
        }
    }
    return out;
}

// data must be declared before group, because group is built from data.event() in the initializer
// list and members are initialised in declaration order.
struct Event {
    test::EventData data;
    BreakpointPairGroup group;

    explicit Event(int count = 2, const std::string& source = "GA:A", const std::string& sink = "GB:B")
        : group(data.event(count, source, sink)) {}

    // The group's own full coordinates are the single AC entry, with default settings. The quality
    // defaults to MEDIUM, and nullopt lets to_bed_line score the group itself.
    [[nodiscard]] std::string line(std::optional<std::string_view> quality = QUALITY_MEDIUM) const {
        const std::vector<FullCoordinates> ac = {group.get_full_coordinates()};
        return group.to_bed_line(data.transcripts, cli::Settings{}, ac, no_annotation(), quality);
    }
    // Each call parses the whole line again. A key missing from the line comes back as an empty
    // string through map operator[].
    [[nodiscard]] std::string field(const std::string& key) const { return fields(line())[key]; }
};

TEST(BedLine, WorkedExample) {
    Event event;
    event.group.id = 7;
    event.data.transcripts[0].name = "mol1";
    event.data.transcripts[1].name = "mol2";
    auto& first = test::edit(event.group, 0);
    auto& second = test::edit(event.group, 1);
    first.total_transcript_count = 2;
    second.total_transcript_count = 3;
    first.identities_before = std::vector<float>{0.99f};
    second.identities_before = std::vector<float>{0.98f};
    first.identities_after = std::vector<float>{1.0f};
    second.identities_after = std::vector<float>{0.97f};
    first.source.flag = second.source.flag = types::breakpoint_flag::NEAR_EXON;

    EXPECT_EQ(event.line(),
              "chr1\t999\t1000\tchr3\t4999\t5000\tBP7\tMEDIUM\t+\t-\t"
              "RC=2;XC=4;TC=3;MD=0;GN=A,B;GI=GA,GB;GC=2,2;CL=FUSION:2;MQ=60,60;MI=0.985,0.985;SA=0,0;BP=2;EX=2,0;"
              "IN=0,0;AC=chr1:999+/chr3:4999-\t"
              "RN=mol1,mol2;ON=.;CB=.");
}

// CL counts the class of each pair, and a pair without one counts as FUSION. Classes are sorted by
// falling count and, on equal counts, by name. In the last case PotentialTransSplicing leads with
// 2, then FUSION and Unannotated follow with 1 each in name order.
TEST(BedLine, ClassCountsByCountThenName) {
    struct Case {
        std::vector<std::optional<AlignmentClass>> classes;
        std::string expected;
    };
    for (const Case& c : std::vector<Case>{
             {{std::nullopt, AlignmentClass::Overlap, std::nullopt, AlignmentClass::Overlap}, "FUSION:2,Overlap:2"},
             {{AlignmentClass::ReadThrough, AlignmentClass::SenseAntisense, AlignmentClass::SenseAntisense,
               AlignmentClass::SenseAntisense},
              "SenseAntisense:3,ReadThrough:1"},
             {{AlignmentClass::Unannotated, AlignmentClass::PotentialTransSplicing, std::nullopt,
               AlignmentClass::PotentialTransSplicing},
              "PotentialTransSplicing:2,FUSION:1,Unannotated:1"},
         }) {
        // Four pairs, so each case gives one class per pair.
        Event event(4);
        for (std::size_t i = 0; i < 4; ++i) test::edit(event.group, i).readthrough = c.classes[i];
        EXPECT_EQ(event.field("CL"), c.expected);
    }
}

TEST(BedLine, GeneFields) {
    // Two ids of one name next to each other: one name, both ids.
    Event merged(2, "X1:S", "GB:B");
    // Every transcript is relabelled with all three ids, so both ids that share the name S are
    // found on the reads.
    for (auto& read : merged.data.transcripts) read = test::labelled_transcript(read.name, {"X1:S", "X2:S", "GB:B"});
    const auto values = fields(merged.line());
    EXPECT_EQ(values.at("GN"), "S,B");
    EXPECT_EQ(values.at("GI"), "X1,X2,GB");
    EXPECT_EQ(values.at("GC"), "4,2");

    // A side without a gene adds nothing to XC.
    Event half(3, "GA:A", "N/A");
    // Only one of the three pairs gets a sink gene, which makes XC 2. With the source side N/A and
    // a sink gene on every pair, XC is 0.
    test::edit(half.group, 0).sink.gid = "GB:B";
    EXPECT_EQ(half.field("XC"), "2");
    EXPECT_EQ(Event(2, "N/A", "GB:B").field("XC"), "0");
}

TEST(BedLine, NumberForms) {
    Event spread;
    // The source modes tie between 1000 and 5938 and go to 1000. The deviation of 4938 over four
    // side distances gives 1234.5, which MD prints in three significant digits.
    test::edit(spread.group, 1).source.pos = 5938;  // mean distance 1234.5
    EXPECT_EQ(spread.field("MD"), "1.23e+03");

    Event small(3);
    test::edit(small.group, 0).source.pos = 10;
    test::edit(small.group, 1).source.pos = 10;
    // The deviations 0, 0 and 3 over six side distances give 0.5, which prints plainly.
    test::edit(small.group, 2).source.pos = 13;  // mean distance 0.5
    EXPECT_EQ(small.field("MD"), "0.5");

    Event qualities;
    test::edit(qualities.group, 0).mapqs_before = std::vector<std::uint8_t>{10};
    test::edit(qualities.group, 1).mapqs_before = std::vector<std::uint8_t>{30};
    for (auto* pair : test::edit_all(qualities.group)) pair->mapqs_after.reset();
    // The error probabilities 0.1 and 0.001 average to 0.0505, and −10·log10 of that is about
    // 12.9671. With no after lists, the after value prints as 255.
    EXPECT_EQ(qualities.field("MQ"), "12.9671,255");

    Event identities;
    for (auto* pair : test::edit_all(identities.group)) {
        pair->identities_before.reset();
        pair->identities_after = std::vector<float>{0.5f, 0.25f};
    }
    // No identity before the junction: 0 / 0, printed as %g prints it.
    EXPECT_EQ(identities.field("MI"), "-nan,0.375");
}

TEST(BedLine, ListsOfReadsAndCoordinates) {
    Event event(3);
    auto& reads = event.data.transcripts;
    reads[0].read_names = std::vector<std::string>{"a", "b"};
    reads[1].cell_barcode = std::string("ACGT");
    test::edit(event.group, 2).source.transcript_id = 0;  // read 0 supports two pairs
    const auto values = fields(event.line());
    // RN lists the transcript name of every pair, so read0 appears twice when it backs two pairs.
    // ON expands the merged names the same way, and CB lists only the barcodes present.
    EXPECT_EQ(values.at("RN"), "read0,read1,read0");
    EXPECT_EQ(values.at("ON"), "a,b,a,b");
    EXPECT_EQ(values.at("CB"), "ACGT");
    EXPECT_EQ(values.at("RC"), "3");  // a, b and read1

    // An empty coordinate list leaves AC empty, not ".".
    const std::string line = event.group.to_bed_line(reads, cli::Settings{}, {}, no_annotation(), QUALITY_LOW);
    EXPECT_NE(line.find(";AC=\tRN="), std::string::npos) << line;
    EXPECT_NE(line.find("\tLOW\t"), std::string::npos);

    // The second entry has a −1 position and mixed strands, to show that AC entries are formatted
    // as given and joined with commas.
    const std::vector<FullCoordinates> two = {event.group.get_full_coordinates(),
                                              {{"chrX", false, -1}, {"chr2", true, 7}}};
    EXPECT_NE(event.group.to_bed_line(reads, cli::Settings{}, two, no_annotation(), QUALITY_LOW)
                  .find(";AC=chr1:999+/chr3:4999-,chrX:-1-/chr2:7+\t"),
              std::string::npos);
}

// Source modes of 0 give a start of −1 and an end of 0; the start is not clamped at zero.
TEST(BedLine, ModeZeroStartsAtMinusOne) {
    Event event;
    for (auto* pair : test::edit_all(event.group)) pair->source.pos = 0;
    EXPECT_EQ(event.line().substr(0, 10), "chr1\t-1\t0\t");
}

// With no quality passed, the group is scored on its own: two reads reach MEDIUM, a single read
// only LOW.
TEST(BedLine, ScoresTheGroupWithoutAQuality) {
    EXPECT_NE(Event(2).line(std::nullopt).find("\tMEDIUM\t"), std::string::npos);
    EXPECT_NE(Event(1).line(std::nullopt).find("\tLOW\t"), std::string::npos);  // one read
}

// An empty transcript list stops the run instead of giving an empty line.
TEST(BedLine, StopsWithoutTranscripts) {
    const Event event;
    try {
        (void)event.group.to_bed_line({}, cli::Settings{}, {}, no_annotation(), QUALITY_MEDIUM);
        FAIL() << "no stop";
    } catch (const util::StopError& e) {
        EXPECT_STREQ(e.what(), "Error: transcripts not provided.");
    }
}

// append_bed_line adds exactly the text that to_bed_line returns after the existing batch text,
// using evidence built once from the group and its transcripts.
TEST(BedLine, AppendsToABatchText) {
    const Event event;
    const GroupEvidence evidence = GroupEvidence::of(event.group, event.data.transcripts);
    std::string batch = "previous line\n";
    const std::vector<FullCoordinates> ac = {event.group.get_full_coordinates()};
    append_bed_line(batch, event.group, evidence, event.data.transcripts, ac, QUALITY_MEDIUM);
    EXPECT_EQ(batch, "previous line\n" + event.line());
}

}  // namespace
}  // namespace tessaly::cluster
