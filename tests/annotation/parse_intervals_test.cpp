/*
 * Checks parse_intervals, which reads GTF text, plain or compressed as chosen by the name ending,
 * into TaggedIntervalMeta records. Rows are built by row, written to a temporary file and parsed.
 * The tests cover the fields of each record, the feature, support-level and lncRNA filters, rows
 * that stop the program, compressed and damaged input, and the progress log line. Each record's id
 * joins gene_id and gene_name with a colon. Its first and last are the GTF start and end minus
 * one.
 */
#include <gtest/gtest.h>

#include <map>

#include <fmt/format.h>

#include "annotation/load.hpp"
#include "annotation/test_files.hpp"
#include "logging/logger.hpp"

namespace tessaly::annotation {
namespace {

using test_files::stop_message;
using test_files::TempDir;
using types::GeneTypeValue;
using types::TaggedIntervalMeta;

// Builds one tab-separated row: chr1, a source, the feature, start, end, score '.', strand, frame
// '.', then the attribute text. The default start 100 and end 200 become first 99 and last 199.
std::string row(std::string_view feature, std::string_view attributes, std::string_view start = "100",
                std::string_view end = "200", std::string_view strand = "+") {
    return fmt::format("chr1\ttest\t{}\t{}\t{}\t.\t{}\t.\t{}\n", feature, start, end, strand, attributes);
}

const std::string GENE = R"(gene_id "G1"; gene_name "ABC"; )";

// A parse error fails the test and yields no records, so the caller's later expectations still
// run.
std::vector<TaggedIntervalMeta> parse_text(const std::string& text, std::int32_t min_tsl = 0, bool allow_lnc = false,
                                           std::string_view name = "a.gtf") {
    TempDir dir;
    auto result = parse_intervals(min_tsl, allow_lnc, dir.write(name, text));
    EXPECT_TRUE(result.ok());
    return result.ok() ? std::move(result).value() : std::vector<TaggedIntervalMeta>{};
}

// The first attribute value of each kept row's gene_id; enough to tell rows apart.
std::vector<std::string> kept_ids(const std::vector<TaggedIntervalMeta>& records) {
    // These ids are gene_id and gene_name joined by a colon, such as "e:n".
    std::vector<std::string> ids;
    for (const auto& r : records) ids.emplace_back(r.meta.id);
    return ids;
}

TEST(ParseIntervals, RecordFields) {
    const auto records = parse_text(
        row("exon", GENE + R"(gene_type "protein_coding"; tag "basic"; tag "nope"; tag "basic"; tag "CCDS";)") +
        row("gene", GENE + R"(gene_type "";)", "7", "7", "-") + row("UTR", R"(gene_id "G2"; gene_name "";)"));
    ASSERT_EQ(records.size(), 3U);
    // The four tag values give three codes: the one outside the vocabulary is dropped, and the
    // repeated one is kept twice, in row order.
    TaggedIntervalMeta exon{99,
                            199,
                            {"chr1", "G1:ABC", "exon", true, GeneTypeValue::known(tags::GeneType::protein_coding),
                             std::vector<std::uint8_t>{35, 35, 6}}};
    EXPECT_EQ(records[0], exon);
    // An empty gene_type is kept as an other value with empty text. No tag attribute gives no tags
    // vector. Start and end 7 both become 6, and strand - becomes false.
    TaggedIntervalMeta gene{6, 6, {"chr1", "G1:ABC", "gene", false, GeneTypeValue::other(""), std::nullopt}};
    EXPECT_EQ(records[1], gene);
    // An empty gene_name still forms the id "G2:", and a row without gene_type has no gene type.
    TaggedIntervalMeta utr{99, 199, {"chr1", "G2:", "UTR", true, std::nullopt, std::nullopt}};
    EXPECT_EQ(records[2], utr);
}

TEST(ParseIntervals, Filters) {
    auto tsl = [](std::string_view id, std::string_view level) {
        return row("exon", fmt::format(R"(gene_id "{}"; gene_name "n"; transcript_support_level "{}";)", id, level));
    };
    // Only features spelled exactly exon, gene or UTR are kept; the differently cased Exon and utr
    // rows are dropped like transcript, CDS and five_prime_utr.
    const std::string features = row("exon", R"(gene_id "e"; gene_name "n";)") + row("Exon", GENE) +
                                 row("transcript", GENE) + row("CDS", GENE) + row("five_prime_utr", GENE) +
                                 row("utr", GENE) + row("gene", R"(gene_id "g"; gene_name "n";)") +
                                 row("UTR", R"(gene_id "u"; gene_name "n";)");
    // With a minimum of 3, only levels 1 and 2 are dropped; 5, NA, +3, an out-of-range number and
    // a missing level all stay.
    const std::string levels = tsl("1", "1") + tsl("2", "2") + tsl("3", "3") + tsl("5", "5") + tsl("NA", "NA") +
                               tsl("plus3", "+3") + tsl("huge", "99999999999") +
                               row("exon", R"(gene_id "none"; gene_name "n";)");
    // Only the first gene_type counts: "second" is protein_coding first and survives the lncRNA
    // filter, and a row without gene_type survives too.
    const std::string lnc =
        row("exon", R"(gene_id "lnc"; gene_name "n"; gene_type "lncRNA";)") +
        row("exon", R"(gene_id "second"; gene_name "n"; gene_type "protein_coding"; gene_type "lncRNA";)") +
        row("exon", R"(gene_id "untyped"; gene_name "n";)");
    const struct {
        std::string name;
        std::string text;
        std::int32_t min_tsl;
        bool allow_lnc;
        std::vector<std::string> ids;
    } cases[] = {
        {"feature types", features, 0, false, {"e:n", "g:n", "u:n"}},
        {"support level 3", levels, 3, false, {"3:n", "5:n", "NA:n", "plus3:n", "huge:n", "none:n"}},
        {"support level 0 keeps all",
         levels,
         0,
         false,
         {"1:n", "2:n", "3:n", "5:n", "NA:n", "plus3:n", "huge:n", "none:n"}},
        {"lncRNA dropped", lnc, 0, false, {"second:n", "untyped:n"}},
        {"lncRNA allowed", lnc, 0, true, {"lnc:n", "second:n", "untyped:n"}},
        {"dropped rows need no gene_id",
         row("CDS", "") + row("exon", R"(gene_id "x"; gene_name "y"; gene_type "lncRNA";)"),
         0,
         false,
         {}},
        {"no data rows", "#only a comment\n", 0, false, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(kept_ids(parse_text(c.text, c.min_tsl, c.allow_lnc)), c.ids) << c.name;
}

TEST(ParseIntervals, StopsOnRowsItCannotHold) {
    const struct {
        std::string text;
        std::string message;
    } cases[] = {
        {row("exon", R"(gene_id "G";)"), "Missing feature annotation 'gene_name'"},
        {row("exon", R"(gene_name "n";)"), "Missing feature annotation 'gene_id'"},
        {row("exon", "no attributes"), "Missing feature annotation 'gene_id'"},
        {"#h\n" + row("gene", GENE, "1", "2", "."),
         "Unexpected strand \".\" in line 2 of GTF file {}: expected \"+\" or \"-\""},
        {row("exon", GENE, "1", "2147483649"),
         "Position out of range in line 1 of GTF file {}: start 1, end 2147483649 (at most 2147483648)"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        const auto path = dir.write("bad.gtf", c.text);
        EXPECT_EQ(stop_message([&] { (void)parse_intervals(0, false, path); }),
                  fmt::format(fmt::runtime(c.message), path.string()));
    }
    // The largest positions that fit are kept; a start of 0 gives first -1.
    const auto edge = parse_text(row("exon", GENE, "0", "2147483648"));
    ASSERT_EQ(edge.size(), 1U);
    EXPECT_EQ(edge[0].first, -1);
    EXPECT_EQ(edge[0].last, 2147483647);
    // A strand filter comes after the row filters: a dropped row's strand does not matter.
    EXPECT_TRUE(parse_text(row("CDS", GENE, "1", "2", ".")).empty());
}

TEST(ParseIntervals, CompressionByNameEnding) {
    TempDir dir;
    // Two gzip members in one file are read as one stream, giving 2 + 1 rows.
    const std::string text = row("exon", GENE) + row("gene", GENE);
    const std::string second = row("UTR", GENE);
    // A failed parse returns 9999, which can match none of the expected counts.
    auto parse_file = [](const std::filesystem::path& path) {
        auto result = parse_intervals(0, false, path);
        return result.ok() ? result.value().size() : std::size_t{9999};
    };
    EXPECT_EQ(parse_file(dir.write("a.gtf.gz", test_files::gzip_member(text) + test_files::gzip_member(second))), 3U);
    EXPECT_EQ(parse_file(test_files::xz_compress(dir.write("b.gtf", text))), 2U);
    // Other letter case, or names too short for the ending: plain text.
    EXPECT_EQ(parse_file(dir.write("c.GZ", text)), 2U);
    EXPECT_EQ(parse_file(dir.write("gz", text)), 2U);

    // A missing file returns an error carrying ENOENT instead of stopping, unlike the damaged
    // content in the next test.
    const auto missing = parse_intervals(0, false, dir.file("missing.gtf"));
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().os_code(), ENOENT);
    EXPECT_EQ(missing.error().display(), "open: No such file or directory (os error 2)");
}

TEST(ParseIntervals, DamagedCompressedInputStops) {
    TempDir dir;
    const std::string text = row("exon", GENE);
    const auto not_gzip = dir.write("plain.gtf.gz", text);
    EXPECT_EQ(stop_message([&] { (void)parse_intervals(0, false, not_gzip); }),
              "Failed to read GTF file " + not_gzip.string() + ": invalid gzip data: incorrect header check");
    const auto cut = dir.write("cut.gtf.gz", test_files::gzip_member(text).substr(0, 20));
    EXPECT_EQ(stop_message([&] { (void)parse_intervals(0, false, cut); }),
              "Failed to read GTF file " + cut.string() + ": unexpected end of gzip data");
    const auto bad_xz = dir.write("bad.gtf.xz", "not xz");
    EXPECT_EQ(stop_message([&] { (void)parse_intervals(0, false, bad_xz); }),
              "Failed to read GTF file " + bad_xz.string() + ": xz exited with status 1");
    // dir.file("") names the temporary directory itself, and reading it fails with the directory
    // error.
    const auto directory = dir.file("");
    EXPECT_EQ(stop_message([&] { (void)parse_intervals(0, false, directory); }),
              "Failed to read GTF file " + directory.string() + ": Is a directory");
}

TEST(ParseIntervals, ProgressEveryTenThousandKeptRows) {
    // Debug level lets the progress line reach stderr, where CaptureStderr collects it.
    logging::start(logging::Level::Debug);
    // 9999 kept rows plus the dropped CDS row make 10000 rows read, yet no progress line may
    // appear. Exactly 10000 kept rows must log it.
    for (const int rows : {9999, 10000}) {
        std::string text;
        for (int i = 0; i < rows; ++i) text += row("exon", GENE);
        text += row("CDS", GENE);  // dropped rows are not counted
        testing::internal::CaptureStderr();
        const auto records = parse_text(text);
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(records.size(), static_cast<std::size_t>(rows));
        EXPECT_EQ(log.find("Processed 10000 features from reference annotation dataset.") != std::string::npos,
                  rows == 10000);
    }
}

}  // namespace
}  // namespace tessaly::annotation
