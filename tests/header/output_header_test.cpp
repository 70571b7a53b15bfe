// The events file's header: its lines in order, the read type of a
// read-group description, the time text and the resolved command line.

#include "header/output_header.hpp"

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/temp_dir.hpp"

namespace tessaly::header {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;

// 2025-01-02T03:04:05 and `nanos` nanoseconds, UTC.
system_clock::time_point at(std::int64_t nanos) {
    // sys_days counts days of system_clock, which is UTC, so this is the fixed UTC time plus the
    // given nanoseconds.
    return sys_days{2025y / January / 2} + 3h + 4min + 5s + nanoseconds(nanos);
}

// Runs the test body in `directory`, then goes back.
class WorkingDirectory {
public:
    // The old path is saved before the change, and the destructor restores it even when a failing
    // assertion leaves the test body early.
    explicit WorkingDirectory(const fs::path& directory) : previous_(fs::current_path()) {
        fs::current_path(directory);
    }
    ~WorkingDirectory() { fs::current_path(previous_); }

private:
    fs::path previous_;
};

// The program name matches no file, and these arguments are expected to be left as given, so the
// COMMAND line stays predictable.
const std::vector<std::string> UNRESOLVED = {"tessaly-not-here", "discover", "--threads", "8"};

TEST(OutputHeader, WholeTextWithoutReadGroupValues) {
    // The header has 22 lines: VERSION, TIME, COMMAND, 15 INFO lines, 3 EXTRA lines and the column
    // line, with no line end after the last one.
    const std::string expected =
        "##VERSION=0.5.0\n"
        "##TIME=2025-01-02T03:04:05.120Z\n"
        "##COMMAND=tessaly-not-here discover --threads 8\n"
        "##INFO=<ID=RC,Number=1,Type=Int,Description=\"Number of reads supporting breakpoints\">\n"
        "##INFO=<ID=XC,Number=1,Type=Int,Description=\"Transcript support for fusion breakpoint\">\n"
        "##INFO=<ID=TC,Number=1,Type=Int,Description=\"Transcript counts for listed genes\">\n"
        "##INFO=<ID=MD,Number=1,Type=Float,Description=\"Mean breakpoint variability (bp)\">\n"
        "##INFO=<ID=GN,Number=List,Type=String,Description=\"Gene names in breakpoint cluster from reference GTF. "
        "Segments not matching known genes are annotated as \"N/A\".\">\n"
        "##INFO=<ID=GI,Number=List,Type=String,Description=\"Gene IDs from reference GTF. Segments not matching "
        "known genes are annotated as \"N/A\".\">\n"
        "##INFO=<ID=GC,Number=List,Type=Int,Description=\"Read support counts per gene name\">\n"
        "##INFO=<ID=CL,Number=1,Type=String,Description=\"Annotation of alignment classes [Fusion, ReadThrough, "
        "Unannotated, or SenseAntisense]\">\n"
        "##INFO=<ID=MQ,Number=2,Type=Float,Description=\"Phred-encoded mean map qualities for source and sink "
        "breakpoints, respectively; averaged in error probability space, not phred scores\">\n"
        "##INFO=<ID=MI,Number=2,Type=Float,Description=\"Mean alignment identity for the source and sink "
        "breakpoints, respectively\">\n"
        "##INFO=<ID=SA,Number=2,Type=Int,Description=\"Supplemental alignment counts for the source and sink\">\n"
        "##INFO=<ID=BP,Number=1,Type=Int,Description=\"Number of breakpoint pairs in cluster\">\n"
        "##INFO=<ID=EX,Number=2,Type=Int,Description=\"Counts of exonic breakpoints for the source and sink\">\n"
        "##INFO=<ID=IN,Number=2,Type=Int,Description=\"Counts of intronic breakpoints for the source and sink\">\n"
        "##INFO=<ID=AC,Number=List,Type=String,Description=\"Annotation of all breakpoints supported by reads in "
        "this cluster.\">\n"
        "##EXTRA=<ID=RN,Number=List,Type=String,Description=\"Names of reads contributing support\">\n"
        "##EXTRA=<ID=ON,Number=List,Type=String,Description=\"Names of reads contributing support if read "
        "clustering was used\">\n"
        "##EXTRA=<ID=CB,Number=List,Type=String,Description=\"Single cell barcodes contributing support\">\n"
        "#chr1\tstart1\tend1\tchr2\tstart2\tend2\tid\tscore\tstrand1\tstrand2\tinfo\textra";
    // values of other read-group keys print nothing
    util::RGInfo others;
    others.rg = "x";
    others.pl = "PACBIO";
    others.pm = "SEQUELII";
    others.pu = "u";
    // The read-group id, platform, model and unit do not change the text; only the sample and the
    // description do.
    for (const util::RGInfo& rg : {util::RGInfo{}, others}) {
        // 120'000'000 ns is 120 ms, which prints as ".120".
        EXPECT_EQ(output_header(rg, at(120'000'000), UNRESOLVED), expected);
    }
}

// SAMPLE comes before READTYPE. An empty string still prints its line; only a missing value prints
// none.
TEST(OutputHeader, SampleAndReadTypeLinesFollowTheVersion) {
    const struct {
        std::optional<std::string> sm;
        std::optional<std::string> ds;
        std::string lines;  // between the version and the time line
    } cases[] = {
        {"tumour 1", std::nullopt, "##SAMPLE=tumour 1\n"},
        {std::nullopt, "READTYPE=LONG", "##READTYPE=LONG\n"},
        {"s", "RNA library", "##SAMPLE=s\n##READTYPE=RNA library\n"},
        {"", "", "##SAMPLE=\n##READTYPE=\n"},
        // "=" as the last character: an empty type, like "READTYPE==X"
        {std::nullopt, "READTYPE=", "##READTYPE=\n"},
    };
    for (const auto& c : cases) {
        util::RGInfo rg;
        rg.sm = c.sm;
        rg.ds = c.ds;
        const std::string header = output_header(rg, at(0), UNRESOLVED);
        // Compares everything before the time line, that is, the version line plus the lines added
        // for the read group.
        EXPECT_EQ(header.substr(0, header.find("##TIME=")), "##VERSION=0.5.0\n" + c.lines) << c.lines;
    }
}

// When "READTYPE=" appears anywhere, the type is the text from the first '=' to the next '=' or
// the end. For example, "KIT=7;READTYPE=LONG" gives "7;READTYPE". Otherwise the whole description
// is the type.
TEST(OutputHeader, ReadTypeOfADescription) {
    const struct {
        std::string_view description;
        std::string_view type;
    } cases[] = {
        {"READTYPE=LONG", "LONG"},
        {"READTYPE=LONG;KIT=7", "LONG;KIT"},
        {"KIT=7;READTYPE=LONG", "7;READTYPE"},
        {"RNA library", "RNA library"},
        {"KIT=7", "KIT=7"},  // no READTYPE=: the whole text
        {"READTYPE==X", ""},
        {"READTYPE=", ""},
        {"x=READTYPE=", "READTYPE"},
    };
    for (const auto& c : cases) EXPECT_EQ(detail::read_type(c.description), c.type) << c.description;
}

// No fraction is printed at zero nanoseconds; otherwise 3, 6 or 9 digits, the fewest that hold the
// value exactly. 120'500'000 ns needs 6 digits (".120500"), and 1 ns needs 9.
TEST(OutputHeader, TimeTextHasAsManyFractionDigitsAsItNeeds) {
    const struct {
        system_clock::time_point time;
        std::string text;
    } cases[] = {
        {at(0), "2025-01-02T03:04:05Z"},
        {at(120'000'000), "2025-01-02T03:04:05.120Z"},
        {at(120'500'000), "2025-01-02T03:04:05.120500Z"},
        {at(120'500'001), "2025-01-02T03:04:05.120500001Z"},
        {at(1'000), "2025-01-02T03:04:05.000001Z"},
        {at(1), "2025-01-02T03:04:05.000000001Z"},
        {system_clock::time_point{}, "1970-01-01T00:00:00Z"},
        {sys_days{2024y / February / 29} + 23h + 59min + 59s + 999ms, "2024-02-29T23:59:59.999Z"},
    };
    for (const auto& c : cases) EXPECT_EQ(detail::time_text(c.time), c.text);
}

TEST(OutputHeader, CommandResolvesArgumentsThatNameFiles) {
    test::TempDir dir;
    // The temp path is made canonical because command_text prints canonical paths, even when the
    // temp folder lies under a symlink.
    const fs::path home = fs::canonical(dir.path());
    dir.write_file("reads.bam");
    fs::create_directory(dir / "sub");
    fs::create_symlink(home / "reads.bam", dir / "link.bam");
    const std::string latin1 = "caf\xE9";  // a name that is not UTF-8
    fs::create_directory(dir / latin1);

    WorkingDirectory in(dir.path());
    // "." becomes the folder, and both "sub/../reads.bam" and the symlink resolve to reads.bam.
    // The empty argument stays empty, leaving two spaces, and names that do not exist are kept as
    // written.
    const std::vector<std::string> arguments = {
        "tessaly-not-here", "discover", "--threads", "8",       "reads.bam", ".",
        "sub/../reads.bam", "link.bam", "",          "no/such", latin1,      "\xFF"};
    const std::string command = home.native() + "/reads.bam";
    EXPECT_EQ(detail::command_text(arguments), "tessaly-not-here discover --threads 8 " + command + " " +
                                                   home.native() + " " + command + " " + command + "  no/such " +
                                                   home.native() + "/" + latin1 + " \xFF");
    // No arguments give empty text.
    EXPECT_EQ(detail::command_text({}), "");

    // an option value that names an existing file is resolved too
    dir.write_file("8");
    // Option values are not skipped: once a file named "8" exists, "8" is resolved like any other
    // argument.
    EXPECT_EQ(detail::command_text({"--threads", "8"}), "--threads " + home.native() + "/8");
}

// Only '\n' and '\r' are written as backslash escapes; every other byte is copied. So the literal
// text "n\\nx" and an escaped line end print the same.
TEST(OutputHeader, ALineEndInTheCommandIsWrittenEscaped) {
    test::TempDir dir;
    const fs::path home = fs::canonical(dir.path());
    dir.write_file("a\nb.bam");
    WorkingDirectory in(dir.path());
    const struct {
        std::string argument;
        std::string text;
    } cases[] = {
        {"n\nx", "n\\nx"},
        {"n\rx", "n\\rx"},
        {"n\r\nx", "n\\r\\nx"},
        {"\n\n", "\\n\\n"},
        {"a\nb.bam", home.native() + "/a\\nb.bam"},  // a file's name, resolved
        // other bytes as they are: a backslash stays one
        {"n\\nx", "n\\nx"},
        {"\\", "\\"},
        {"tab\there \x01\x7F\xFF", "tab\there \x01\x7F\xFF"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(detail::command_text({"tessaly-not-here", c.argument}), "tessaly-not-here " + c.text) << c.text;
        // the header keeps one line per entry
        const std::string header = output_header(util::RGInfo{}, at(0), {"tessaly-not-here", "-o", c.argument});
        std::istringstream lines(header);
        std::size_t count = 0;
        for (std::string line; std::getline(lines, line); ++count) EXPECT_TRUE(line.starts_with('#')) << line;
        // 22 is the line count of a header without sample or read type. An unescaped line end
        // would add a line or start one without '#'.
        EXPECT_EQ(count, 22u) << c.text;
        EXPECT_EQ(header.find('\r'), std::string::npos) << c.text;
    }
}

TEST(OutputHeader, CurrentRunUsesTheClockAndTheProcessArguments) {
    // Without a time or arguments, the current clock and the process's own arguments are used.
    const std::string header = output_header(util::RGInfo{});
    const std::size_t time = header.find("##TIME=");
    ASSERT_NE(time, std::string::npos);
    // 7 is the length of "##TIME=".
    const std::string text = header.substr(time + 7, header.find('\n', time) - time - 7);
    EXPECT_TRUE(std::regex_match(text, std::regex(R"(20\d\d-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d{3}|\.\d{6}|\.\d{9})?Z)")))
        << text;
    // the program path comes first, resolved
    char self[4096] = {};
    // readlink does not add a terminating NUL, so the buffer starts zeroed and at most size - 1
    // bytes are read, which leaves the last byte zero.
    ASSERT_GT(::readlink("/proc/self/exe", self, sizeof self - 1), 0);
    EXPECT_NE(header.find("##COMMAND=" + std::string(self)), std::string::npos) << header;
}

}  // namespace
}  // namespace tessaly::header
