// The novel-exon stage: the unannotated-segments and clusters files, their
// names and their failures, in process and as a program.

#include "bam_scanner/novel_exon_stage.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "annotation/load.hpp"
#include "support/run_process.hpp"
#include "support/segment_sets.hpp"
#include "support/stop_message.hpp"
#include "support/temp_dir.hpp"
#include "util/stop.hpp"

namespace tessaly::bam_scanner {
namespace {

namespace fs = std::filesystem;
using test::run_process;
using unannotated::AlignedSegment;

// Inputs shared by the tests: the folder of test data, the example reads that the program runs
// take, and the annotation those runs are given.
const std::string DATA = TESSALY_TEST_DATA "/bam/";
const std::string READS = TESSALY_SOURCE_DIR "/examples/reads.bam";
const std::string GENES = DATA + "novel_exons.gtf";

// The first line of every segments file and every clusters file, including those written for an
// empty set or with discovery off, as the expected texts below show.
const std::string SEGMENTS_HEADER = "#chr\tstart\tstop\teventid\tstrand\tsegmentid\tclusterid\treadname(id)\n";
const std::string CLUSTERS_HEADER = "#chr\tstart\tstop\tnovelexoncluster\tstrand\tconstituent_intervals\n";

// Reads a whole file as bytes. A file that cannot be opened yields an empty string rather than an
// error, so a golden file that is not there must be caught by an emptiness check.
std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

using test::stop_message;

TEST(NovelExonStage, ClustersFileIsNamedAfterTheSegmentsFile) {
    // A name ending in "bed" loses those three letters and the character before them, whatever it
    // is; any other name keeps all of it. A trailing slash is dropped before ".clusters.bed" is
    // added.
    const std::pair<std::string, std::string> cases[] = {
        {"out/x.unannotated.bed", "out/x.unannotated.clusters.bed"},
        {"x_bed", "x.clusters.bed"},  // the character before "bed" goes, whatever it is
        // no "bed" ending: a name of its own instead of the segments file's
        {"out/x.txt", "out/x.txt.clusters.bed"},
        {"out/x.BED", "out/x.BED.clusters.bed"},
        {"out/x", "out/x.clusters.bed"},
        {"out/x/", "out/x.clusters.bed"},
    };
    for (const auto& [segments, clusters] : cases) EXPECT_EQ(clusters_path(segments), clusters) << segments;
    // A last name component that is "bed" alone stops with StopError instead of giving a name.
    EXPECT_THROW((void)clusters_path("out/bed"), util::StopError);
}

TEST(NovelExonStage, SegmentsFileListsEveryOccurrenceInSegmentOrder) {
    test::TempDir dir;
    const std::vector<std::string> names{"chr1", "chr2"};
    // Each entry is (reference index into `names`, forward strand, start, stop). Read names r0,
    // r1, … and event numbers follow insertion order. Inserting the chr1 + 100-200 segment a
    // second time gives it event4 and read "rn", but it keeps segment1.
    auto set = test::segment_set({{1, true, 5, 9}, {0, true, 100, 200}, {0, false, 100, 200}, {0, true, 150, 300}});
    (void)set.insert({0, true, 100, 200}, "rn");

    // before clustering: sorted on demand, no cluster numbers
    write_missing_exons(dir / "a.bed", set, names);
    // Lines are sorted by reference, then position. For chr1 100-200, the reverse-strand segment2
    // comes before the forward segment1, and segment1's two occurrences follow in event order.
    // Every cluster is -1 because nothing has been clustered yet.
    EXPECT_EQ(read_file(dir / "a.bed"), SEGMENTS_HEADER +
                                            "chr1\t100\t200\tevent2\t-\tsegment2\tcluster-1\tr2(r2)\n"
                                            "chr1\t100\t200\tevent1\t+\tsegment1\tcluster-1\tr1(r1)\n"
                                            "chr1\t100\t200\tevent4\t+\tsegment1\tcluster-1\trn(rn)\n"
                                            "chr1\t150\t300\tevent3\t+\tsegment3\tcluster-1\tr3(r3)\n"
                                            "chr2\t5\t9\tevent0\t+\tsegment0\tcluster-1\tr0(r0)\n");

    // clustered: forward clusters of a reference are numbered first
    const annotation::Annotation annotation = annotation::build_annotation({});
    // With an empty annotation every label is N/A. The two overlapping forward chr1 segments
    // (100-200 and 150-300) merge into CID0 with N2 members. The reverse chr1 segment becomes
    // CID1, and chr2 becomes CID2.
    const auto clusters = set.convert_and_cluster(names, annotation);
    EXPECT_EQ(test::cluster_lines(clusters),
              (std::vector<std::string>{"chr1\t100\t300\tCID0:N2:N/A\t+\tchr1+:100-200|N/A/chr1+:150-300|N/A",
                                        "chr1\t100\t200\tCID1:N1:N/A\t-\tchr1-:100-200|N/A",
                                        "chr2\t5\t9\tCID2:N1:N/A\t+\tchr2+:5-9|N/A"}));
    // Writing the same set again now shows the cluster numbers that convert_and_cluster assigned,
    // so the set itself carries them after clustering.
    write_missing_exons(dir / "a.bed", set, names);
    EXPECT_EQ(read_file(dir / "a.bed"), SEGMENTS_HEADER +
                                            "chr1\t100\t200\tevent2\t-\tsegment2\tcluster1\tr2(r2)\n"
                                            "chr1\t100\t200\tevent1\t+\tsegment1\tcluster0\tr1(r1)\n"
                                            "chr1\t100\t200\tevent4\t+\tsegment1\tcluster0\trn(rn)\n"
                                            "chr1\t150\t300\tevent3\t+\tsegment3\tcluster0\tr3(r3)\n"
                                            "chr2\t5\t9\tevent0\t+\tsegment0\tcluster2\tr0(r0)\n");
    cluster_writer_thread(clusters, dir / "a.clusters.bed");
    const auto lines = test::cluster_lines(clusters);
    // The clusters file is the header followed by cluster_lines' texts, one per line, in the
    // clusters' order.
    EXPECT_EQ(read_file(dir / "a.clusters.bed"), CLUSTERS_HEADER + lines[0] + "\n" + lines[1] + "\n" + lines[2] + "\n");

    // an empty set: header lines only
    unannotated::AlignedSegmentMultiSet empty;
    write_missing_exons(dir / "a.bed", empty, names);
    EXPECT_EQ(read_file(dir / "a.bed"), SEGMENTS_HEADER);
    cluster_writer_thread({}, dir / "a.clusters.bed");
    EXPECT_EQ(read_file(dir / "a.clusters.bed"), CLUSTERS_HEADER);
}

// Descending insertion means insertion order is the reverse of segment order. With 70000 entries
// the writer has to split the lines into many texts, and the output must still come out in segment
// order.
TEST(NovelExonStage, LongSegmentsFileKeepsTheOrderAcrossTheTextsMadeSideBySide) {
    // Segments met from the last position to the first, so that segment
    // order is the reverse of id order, and enough of them for the lines to
    // be made in many texts over several waves.
    test::TempDir dir;
    const std::vector<std::string> names{"chr1"};
    constexpr std::uint32_t COUNT = 70000;
    unannotated::AlignedSegmentMultiSet set;
    // `i-- > 0` runs i from 69999 down to 0, so the segment at the highest position is inserted
    // first.
    for (std::uint32_t i = COUNT; i-- > 0;) (void)set.insert({0, true, i * 10, i * 10 + 5}, fmt::format("r{}", i));
    write_missing_exons(dir / "a.bed", set, names);
    std::string expected = SEGMENTS_HEADER;
    for (std::uint32_t i = 0; i < COUNT; ++i) {
        // The segment at position index i was the (COUNT-1-i)th inserted, so its event and segment
        // numbers are both that value. For example, i = 0 gives 69999. The read name was formatted
        // from the position index, so it is r{i}.
        const std::uint32_t id = COUNT - 1 - i;  // also its one event
        expected +=
            fmt::format("chr1\t{}\t{}\tevent{}\t+\tsegment{}\tcluster-1\tr{}(r{})\n", i * 10, i * 10 + 5, id, id, i, i);
    }
    EXPECT_EQ(read_file(dir / "a.bed"), expected);
}

// More occurrences than one buffer holds, so that a full disk shows in the
// middle of the writing, not only at the final flush.
unannotated::AlignedSegmentMultiSet many_occurrences() {
    unannotated::AlignedSegmentMultiSet set;
    for (std::uint32_t i = 0; i < 1000; ++i) {
        (void)set.insert({0, true, i * 20, i * 20 + 10}, fmt::format("read_{}", i));
    }
    return set;
}

TEST(NovelExonStage, WriteFailuresStop) {
    test::TempDir dir;
    const std::vector<std::string> names{"chr1"};
    const fs::path missing = dir / "no" / "such.bed";
    auto small = test::segment_set({{0, true, 1, 2}});
    auto large = many_occurrences();
    // A parent folder that does not exist fails when the file is opened, before anything is
    // written.
    EXPECT_EQ(stop_message([&] { write_missing_exons(missing, small, names); }),
              "Failed to open path \"" + missing.string() + "\" for writing");
    const std::string full =
        "Error in write_missing_exons: No space left on device (os error 28) to path \"/dev/full\"";
    // Writing to /dev/full reports the same message whether the small set fails at the final flush
    // or the large set fails partway through.
    EXPECT_EQ(stop_message([&] { write_missing_exons("/dev/full", small, names); }),
              full);  // at the final flush
    EXPECT_EQ(stop_message([&] { write_missing_exons("/dev/full", large, names); }), full);

    const annotation::Annotation annotation = annotation::build_annotation({});
    const auto few = small.convert_and_cluster(names, annotation);
    const auto lots = large.convert_and_cluster(names, annotation);
    ASSERT_EQ(lots.size(), 1000u);
    // The clusters writer's errors use a different wording from the segments writer's and include
    // the OS error's code and kind.
    EXPECT_EQ(stop_message([&] { cluster_writer_thread(few, missing); }),
              "Failed to write interval clusters.: Os { code: 2, kind: NotFound, message: \"No "
              "such file or directory\" } to path \"" +
                  missing.string() + "\"");
    const std::string clusters_full =
        "Failed to write interval clusters.: Os { code: 28, kind: StorageFull, message: "
        "\"No space left on device\" } to path \"/dev/full\"";
    EXPECT_EQ(stop_message([&] { cluster_writer_thread(few, "/dev/full"); }), clusters_full);
    EXPECT_EQ(stop_message([&] { cluster_writer_thread(lots, "/dev/full"); }), clusters_full);
}

// Runs discover on the example reads with the annotation that leaves exons out.
test::ProcessResult discover(const fs::path& prefix, std::vector<std::string> extra) {
    // The reads path goes last, after any extra options.
    std::vector<std::string> args{TESSALY_BINARY, "discover", "-g", GENES, "-o", prefix.string()};
    args.insert(args.end(), extra.begin(), extra.end());
    args.push_back(READS);
    return run_process(args);
}

// The segments file without its event and segment numbers, which follow the
// order in which batches take the set's lock, lines sorted.
TEST(NovelExonStage, ExampleGivesTheSameFilesAtEveryThreadCount) {
    // Guards against a missing golden file, which read_file would return as "" and compare as
    // equal to an empty output.
    const std::string segments_golden = read_file(DATA + "example.unannotated.bed");
    const std::string clusters_golden = read_file(DATA + "example.unannotated.clusters.bed");
    ASSERT_FALSE(segments_golden.empty());
    std::string events_of_one_thread;
    // Runs with one thread and with eight must give the same files. The one-thread run's events
    // become the reference for the later run.
    for (const char* threads : {"1", "8"}) {
        // Batches of 16 records: many batches, taken by the workers in any
        // order; segments are numbered in reading order all the same.
        test::TempDir dir;
        const auto result = discover(dir / "s", {"-t", threads, "-C", "16", "--novel-exon-discovery"});
        ASSERT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(read_file(dir / "s.unannotated.clusters.bed"), clusters_golden) << threads << " threads";
        EXPECT_EQ(read_file(dir / "s.unannotated.bed"), segments_golden) << threads << " threads";
        // discovery alone writes no other side file, only the events file beside
        EXPECT_EQ(dir.entries(), (std::vector<std::string>{"s.breakpoints.groups.bed", "s.unannotated.bed",
                                                           "s.unannotated.clusters.bed"}));
        // The novel exons' events, written with their labels, name the same numbers.
        const auto all_events = discover(
            dir / "low", {"-t", threads, "-C", "16", "--novel-exon-discovery", "-Q", "LOW", "--emit-novel-exons"});
        ASSERT_EQ(all_events.status, 0) << all_events.err;
        // The ##TIME= and ##COMMAND= header lines differ between runs, so they are dropped before
        // comparing.
        std::string events;  // without the header's time and command line
        std::istringstream lines(read_file(dir / "low.breakpoints.groups.bed"));
        for (std::string line; std::getline(lines, line);) {
            if (!line.starts_with("##TIME=") && !line.starts_with("##COMMAND=")) events += line + "\n";
        }
        EXPECT_NE(events.find("novelexon"), std::string::npos);
        // The first pass stores its events and the second compares against them. The check at 682
        // ensures the stored text is not empty.
        if (events_of_one_thread.empty())
            events_of_one_thread = events;
        else
            EXPECT_EQ(events, events_of_one_thread) << threads << " threads";
    }
}

TEST(NovelExonStage, SummaryAndTraceRecords) {
    test::TempDir dir;
    auto result = discover(dir / "s", {"-v", "--novel-exon-discovery"});
    ASSERT_EQ(result.status, 0) << result.err;
    // With -v, the info-level summary reports the count of occurrences, the count of unique
    // intervals, and the count of clusters.
    EXPECT_NE(result.err.find("Found 243 unknown exonic intervals (62 unique), clustered into 12 groups"),
              std::string::npos)
        << result.err;

    // This run uses the same prefix and overwrites the first run's files. At -vvv the clustering
    // module's trace records appear: cluster 2 closes the forward chr1 region and cluster 3 starts
    // the reverse one, so forward clusters are numbered first here too.
    result = discover(dir / "s", {"-vvv", "--novel-exon-discovery"});
    ASSERT_EQ(result.status, 0) << result.err;
    for (const std::string& record : std::vector<std::string>{
             "TRACE tessaly::ivlclust] ASC: starting cluster 0 with node "
             "chr1+:11380-11501|novelexon_within_gene:ENSGX00000001.1:ALPHA1--1\n",
             "TRACE tessaly::ivlclust] ASC: Overlap between "
             "chr1+:11382-11501|novelexon_within_gene:"
             "ENSGX00000001.1:ALPHA1--1 and Cluster { constituents: [Interval { rname: \"chr1\", "
             "tid: -1, pos: 11380, "
             "end: 11501, qstart: 0, qend: 0, strand: true, gid: \"ENSGX00000001.1:ALPHA1\", sa: "
             "false, nm: None, "
             "mapq: None, identity: None }], rname: \"chr1\", strand: true, start: 11380, stop: "
             "11501, id: 0 }: 119 "
             "assigning to cluster\n",
             "TRACE tessaly::ivlclust] ASC: closing final cluster 2 for ReferenceRegion { rname: "
             "\"chr1\", strand: "
             "true } with last node "
             "chr1+:154302-154498|novelexon_within_gene:ENSGX00000004.1:DELTA4-2\n",
             "TRACE tessaly::ivlclust] ASC: starting cluster 3 with node "
             "chr1-:74958-75139|novelexon_within_gene:ENSGX00000003.1:GAMMA3--1\n",
             "DEBUG tessaly::bam_scanner] Writing clusters to " + (dir / "s.unannotated.clusters.bed").string() + "\n",
         }) {
        EXPECT_NE(result.err.find(record), std::string::npos) << record;
    }
}

TEST(NovelExonStage, FilesFollowTheLogLevelAndTheSwitch) {
    test::TempDir dir;
    // discovery off at info level: both files with their headers only
    auto result = discover(dir / "s", {"-v"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(read_file(dir / "s.unannotated.bed"), SEGMENTS_HEADER);
    EXPECT_EQ(read_file(dir / "s.unannotated.clusters.bed"), CLUSTERS_HEADER);
    EXPECT_EQ(result.err.find("unknown exonic intervals"), std::string::npos);

    // neither: no stage, no files but the events file
    test::TempDir quiet;
    result = discover(quiet / "s", {});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(quiet.entries(), std::vector<std::string>{"s.breakpoints.groups.bed"});

    // a segments name without a "bed" ending: the clusters file gets its own name
    test::TempDir named;
    // With -n and a segments name given by -u that does not end in "bed", the contents match the
    // golden files, and the clusters file is named by appending ".clusters.bed".
    result = discover(named / "s", {"-n", "-u", (named / "segments.txt").string()});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(read_file(named / "segments.txt"), read_file(DATA + "example.unannotated.bed"));
    EXPECT_EQ(read_file(named / "segments.txt.clusters.bed"), read_file(DATA + "example.unannotated.clusters.bed"));
}

TEST(NovelExonStage, FailedFilesEndTheRunWithStatus101) {
    test::TempDir dir;
    // Each link sends one file to /dev/full: full.bed is a segments file, and ok.clusters.bed is
    // the clusters file of the segments name ok.bed.
    fs::create_symlink("/dev/full", dir / "full.bed");
    fs::create_symlink("/dev/full", dir / "ok.clusters.bed");
    struct Case {
        std::string segments;
        std::string message;
    };
    const Case cases[] = {
        {(dir / "no" / "x.bed").string(),
         "Failed to open path \"" + (dir / "no" / "x.bed").string() + "\" for writing"},
        {(dir / "full.bed").string(), "Error in write_missing_exons: No space left on device (os error 28) to path \"" +
                                          (dir / "full.bed").string() + "\"\n"},
        {(dir / "ok.bed").string(),
         "Failed to write interval clusters.: Os { code: 28, kind: StorageFull, message: \"No space left on "
         "device\" } to path \"" +
             (dir / "ok.clusters.bed").string() + "\"\n"},
    };
    for (const auto& c : cases) {
        // Every case reuses the prefix dir/s. Only the segments name, and so the clusters name,
        // changes between cases.
        const auto result = discover(dir / "s", {"-n", "-u", c.segments});
        EXPECT_EQ(result.status, 101) << c.segments << "\n" << result.err;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << c.segments << "\n" << result.err;
    }
    // the file beside the failed one is complete
    EXPECT_EQ(read_file(dir / "full.clusters.bed"), read_file(DATA + "example.unannotated.clusters.bed"));
    EXPECT_EQ(read_file(dir / "ok.bed"), read_file(DATA + "example.unannotated.bed"));
}

TEST(NovelExonStage, PositionsPast2To31EndTheRun) {
    struct Case {
        std::string record;
        std::string message;
    };
    const Case cases[] = {
        // a block that reaches past 2^31 stops while its read is converted
        {"a_ccs\t0\tchrBig\t2147483000\t60\t1000=\t*\t0\t0\t*\t*\n",
         "Read \"a_ccs\" has an alignment with a block at 2147482999-2147483999, outside the positions"},
        // a block before the reference's start has no unsigned position
        {"b_ccs\t0\tchrBig\t101\t60\t50=50S\t*\t0\t0\t*\t*\tSA:Z:chrBig,0,+,50S50=,60,0\n",
         "Novel exon clustering cannot place the unannotated segment chrBig+:4294967295-49: positions of 2^31 "
         "(2147483648) and beyond are not supported"},
    };
    for (const auto& c : cases) {
        test::TempDir dir;
        const fs::path sam = dir / "big.sam";
        // The reference is declared 3000000000 long, so that both records' positions fall within
        // it.
        std::ofstream(sam) << "@HD\tVN:1.6\n@SQ\tSN:chrBig\tLN:3000000000\n" << c.record;
        const auto result =
            run_process({TESSALY_BINARY, "discover", "-n", "-g", GENES, "-o", (dir / "s").string(), sam.string()});
        EXPECT_EQ(result.status, 101) << result.err;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    }
}

}  // namespace
}  // namespace tessaly::bam_scanner
