/*
 * Checks loading of annotation caches, the files of length-prefixed payloads that the writer
 * produces. load_annotation and load_binary_annotation are run on plain, gzip and xz files built
 * from three fixed records. The tests check which faults come back as errors naming a record's
 * byte offset and which stop the program with a message. Feature counts summed over the region
 * trees, and per-gene merged ranges, are used to compare loaded annotations. That includes
 * comparing an annotation loaded from a GTF file with one loaded from its cache.
 */
#include <gtest/gtest.h>

#include <map>

#include <fmt/format.h>

#include "annotation/cache_format.hpp"
#include "annotation/load.hpp"
#include "annotation/test_files.hpp"

namespace tessaly::annotation {
namespace {

using test_files::stop_message;
using test_files::TempDir;
using types::TaggedIntervalMeta;

// Two exon records of one gene on chr1, the first with a known gene type and one tag, and a gene
// record on chr2 with an other gene type. With their 4-byte prefixes they take 68, 51 and 66
// bytes, 185 in all, and the offsets in the damage tests follow from these sizes.
const std::vector<TaggedIntervalMeta> RECORDS = {
    {99,
     199,
     {"chr1", "G1:A", "exon", true, types::GeneTypeValue::known(tags::GeneType::protein_coding),
      std::vector<std::uint8_t>{35}}},
    {150, 299, {"chr1", "G1:A", "exon", true, std::nullopt, std::nullopt}},
    {0, 999, {"chr2", "G2:B", "gene", false, types::GeneTypeValue::other("odd"), std::nullopt}},
};

// Casts to 32 bits before taking the bytes low first. A negative length such as -5 is therefore
// written in two's complement, and the reader reports it back as -5.
std::string le32(std::int64_t n) {
    const auto u = static_cast<std::uint32_t>(n);
    return {static_cast<char>(u), static_cast<char>(u >> 8), static_cast<char>(u >> 16), static_cast<char>(u >> 24)};
}

// Lays records out as the writer does, but in memory, so tests can cut, damage or compress the
// bytes before writing them.
std::string cache_bytes(const std::vector<TaggedIntervalMeta>& records) {
    std::string out;
    for (const auto& r : records) {
        std::string payload;
        annotation::encode_payload(r, payload);
        out += le32(static_cast<std::int64_t>(payload.size())) + payload;
    }
    return out;
}

// Genes and their merged ranges, to compare two annotations.
std::map<std::string, std::vector<std::pair<std::int32_t, std::int32_t>>> genes_of(const Annotation& a) {
    // Maps each gene name to the first and last of its merged nodes; std::map orders the names, so
    // two results compare with ==.
    std::map<std::string, std::vector<std::pair<std::int32_t, std::int32_t>>> out;
    for (const auto& [name, nodes] : a.gene_map())
        for (const auto& n : nodes) out[name].emplace_back(n.first, n.last);
    return out;
}

std::size_t feature_count(const Annotation& a) {
    std::size_t n = 0;
    // One record yields one feature node, as the tests expect, so this sum equals the number of
    // records read.
    for (const auto& [region, tree] : a.feature_tree()) n += tree.size();
    return n;
}

TEST(LoadBinaryAnnotation, ReadsEveryBranch) {
    TempDir dir;
    const std::string bytes = cache_bytes(RECORDS);
    const std::string first = cache_bytes({RECORDS[0]});
    const std::string rest = cache_bytes({RECORDS[1], RECORDS[2]});
    // plainbin lacks the .bin ending yet loads the same three records. Stray bytes after the last
    // record, fewer than a length prefix, are ignored in plain and gzip files alike.
    // longer-payload sets the prefix to the payload size plus 5 and appends 5 bytes, so the record
    // ends where its prefix says and the decoder skips the tail. members.bin.gz splits the records
    // over two concatenated gzip members, which are read as one stream.
    const struct {
        std::string name;
        std::string bytes;
        std::size_t features;
    } cases[] = {
        {"plain.bin", bytes, 3},
        {"plainbin", bytes, 3},
        {"stray.bin", bytes + "\x01\x02\x03", 3},
        {"longer-payload.bin", le32(static_cast<std::int64_t>(first.size()) - 4 + 5) + first.substr(4) + "extra", 1},
        {"members.bin.gz", test_files::gzip_member(first) + test_files::gzip_member(rest), 3},
        {"stray.bin.gz", test_files::gzip_member(bytes + "\x01"), 3},
    };
    for (const auto& c : cases) {
        auto loaded = load_annotation(dir.write(c.name, c.bytes), 0, false);
        ASSERT_TRUE(loaded.ok()) << c.name << ": " << loaded.error().debug();
        EXPECT_EQ(feature_count(loaded.value()), c.features) << c.name;
    }
    // xz_compress returns the path of the compressed file. Its records must give the same genes as
    // building the annotation from the records directly.
    auto xz = load_annotation(test_files::xz_compress(dir.write("c.bin", bytes)), 0, false);
    ASSERT_TRUE(xz.ok());
    EXPECT_EQ(feature_count(xz.value()), 3U);
    EXPECT_EQ(genes_of(xz.value()), genes_of(build_annotation(RECORDS)));
}

TEST(LoadBinaryAnnotation, ACacheWithoutRecordsStops) {
    // A run without genes would otherwise report success.
    TempDir dir;
    // Empty plain, gzip and xz files, and a plain file holding only two stray bytes, all yield
    // zero records and must stop with the same message.
    const std::filesystem::path paths[] = {dir.write("empty.bin", ""), dir.write("empty.bin.gz", ""),
                                           dir.write("stray.bin", "\x01\x02"),
                                           test_files::xz_compress(dir.write("e.bin", ""))};
    for (const auto& path : paths) {
        EXPECT_EQ(stop_message([&] { (void)load_annotation(path, 0, false); }),
                  "No annotation records in \"" + path.string() +
                      "\": no gene, exon or UTR row was kept (the file is empty or unreadable, or the filters "
                      "dropped every row)");
    }
}

TEST(LoadBinaryAnnotation, DamagedCachesAreReturnedAsErrors) {
    TempDir dir;
    const std::string bytes = cache_bytes(RECORDS);
    std::string bad_code = cache_bytes({RECORDS[0]});
    bad_code[bad_code.size() - 14] = 41;  // the gene type code: 4 bytes, then 10 bytes of tags
    // Offsets follow the 68, 51 and 66 byte records. Cutting 5 bytes leaves 180, so the third
    // record at 68 + 51 = 119 needs its 62-byte payload but 180 − 119 − 4 = 57 bytes remain. A
    // prefix of 1000 sees 185 − 4 = 181 bytes. A prefix of 10 hands the decoder the 8 position
    // bytes and 2 more, too few for the rname count.
    const struct {
        std::string name;
        std::string bytes;
        std::string error;
    } cases[] = {
        {"truncated", bytes.substr(0, bytes.size() - 5),
         "Read(\"{}: record at byte 119 needs 62 bytes, the data ends after 57\")"},
        {"length too long", le32(1000) + bytes.substr(4),
         "Read(\"{}: record at byte 0 needs 1000 bytes, the data ends after 181\")"},
        {"length too short", le32(10) + bytes.substr(4),
         "Decode(\"{}: record at byte 0: unexpected end of payload in rname: 8 bytes needed, 2 left\")"},
        {"negative length", le32(-5) + bytes.substr(4), "Decode(\"negative record length -5 at byte 0 of {}\")"},
        {"bad gene type code", bad_code,
         "Decode(\"{}: record at byte 0: invalid value 41, expected variant index 0 <= i < 41\")"},
        // The first fault in the file is the one reported.
        {"bad record, then truncated", bad_code + bytes.substr(0, bytes.size() - 5),
         "Decode(\"{}: record at byte 0: invalid value 41, expected variant index 0 <= i < 41\")"},
    };
    // The same bytes, plain or gzip-compressed, give the same faults.
    for (const auto& c : cases) {
        // The same bytes wrapped in one gzip member must give the identical text, so offsets refer
        // to the decompressed data; {} in each expected text takes the path.
        for (const auto& [ending, bytes] :
             {std::pair{".bin", c.bytes}, {".bin.gz", test_files::gzip_member(c.bytes)}}) {
            const auto path = dir.write(c.name + ending, bytes);
            const auto loaded = load_binary_annotation(path);
            ASSERT_FALSE(loaded.ok()) << c.name << ending;
            EXPECT_EQ(loaded.error().debug(), fmt::format(fmt::runtime(c.error), path.string())) << c.name << ending;
        }
    }
}

TEST(LoadBinaryAnnotation, ReadsLargeCachesWholeAndFindsDamageAtItsByte) {
    TempDir dir;
    // Over 4 MB: the reader takes the data in pieces of a few megabytes, so
    // records are cut at the pieces' ends.
    constexpr std::int32_t COUNT = 85000;
    // Each record is a 47-byte payload plus its 4-byte prefix, so 85000 records take 4,335,000
    // bytes.
    std::vector<TaggedIntervalMeta> records;
    for (std::int32_t i = 0; i < COUNT; ++i)
        records.push_back({i * 10, i * 10 + 5, {"chr1", "G1:A", "exon", true, std::nullopt, std::nullopt}});
    std::string bytes = cache_bytes(records);
    const auto loaded = load_binary_annotation(dir.write("large.bin", bytes));
    ASSERT_TRUE(loaded.ok());
    EXPECT_EQ(feature_count(loaded.value()), static_cast<std::size_t>(COUNT));

    // A record far longer than real ones (and than a piece of the reader),
    // between ordinary records.
    const std::string long_name(std::size_t{9} << 19, 'x');
    const TaggedIntervalMeta long_record = {
        5, 9, {"chr1", "G9:" + long_name, "gene", true, std::nullopt, std::nullopt}};
    const auto mixed =
        load_binary_annotation(dir.write("long.bin", cache_bytes({RECORDS[0], long_record, RECORDS[1]})));
    ASSERT_TRUE(mixed.ok());
    EXPECT_EQ(feature_count(mixed.value()), 3U);
    // The gene map is looked up by the text after the gene id and colon, so long_name alone finds
    // the long record.
    EXPECT_NE(mixed.value().get_nodes(long_name), nullptr);

    // Every record takes 51 bytes; the strand byte is the 45th of a payload.
    constexpr std::size_t RECORD_BYTES = 51;
    ASSERT_EQ(bytes.size(), COUNT * RECORD_BYTES);
    constexpr std::size_t DAMAGED = 84000;
    // Record 84000 starts at byte 84000 × 51 = 4,284,000, far past the first piece; its strand
    // byte follows the 4-byte prefix at payload offset 44. The reported offset must count from the
    // start of the file, not from the piece that held the record.
    bytes[DAMAGED * RECORD_BYTES + 4 + 44] = 2;
    const auto path = dir.write("damaged.bin", bytes);
    const auto damaged = load_binary_annotation(path);
    ASSERT_FALSE(damaged.ok());
    EXPECT_EQ(damaged.error().debug(),
              fmt::format("Decode(\"{}: record at byte {}: invalid value 2 for strand, expected 0 or 1\")",
                          path.string(), DAMAGED * RECORD_BYTES));
}

TEST(LoadBinaryAnnotation, StopsAndXzErrors) {
    TempDir dir;
    const std::string bytes = cache_bytes(RECORDS);
    // A .gz name whose contents are not gzip data stops the program rather than returning an
    // error.
    const auto not_gzip = dir.write("x.bin.gz", bytes);
    EXPECT_EQ(stop_message([&] { (void)load_binary_annotation(not_gzip); }),
              "Error thrown: \"" + not_gzip.string() + ": invalid gzip data: incorrect header check\"");
    const auto missing = dir.file("missing.bin");
    EXPECT_EQ(stop_message([&] { (void)load_binary_annotation(missing); }),
              "Failed to open binary annotation file \"" + missing.string() + "\": No such file or directory");

    // A missing xz file, unlike a missing plain one, comes back as an AnnotationIOError value.
    const auto missing_xz = load_binary_annotation(dir.file("none.bin.xz"));
    ASSERT_FALSE(missing_xz.ok());
    EXPECT_EQ(missing_xz.error().debug(),
              "AnnotationIOError{msg: path \"" + dir.file("none.bin.xz").string() + "\" does not exist}");

    const std::string regenerate =
        "Unexpected number of bytes. You may need to re-generate the binary annotation file.";
    // For xz input, faults that plain and gzip return as errors, and stray bytes that they ignore,
    // stop the program with the regenerate advice in front.
    const struct {
        std::string name;
        std::string bytes;
        std::string message;
    } xz_cases[] = {
        {"stray", bytes + "\x01\x02", regenerate + ": 2 stray bytes after the last record of {}"},
        {"long", le32(1000) + bytes.substr(4), regenerate + ": record length 1000 at byte 0 runs past the end of {}"},
        {"undecodable", le32(10) + bytes.substr(4),
         regenerate + ": unexpected end of payload in rname: 8 bytes needed, 2 left"},
    };
    for (const auto& c : xz_cases) {
        const auto path = test_files::xz_compress(dir.write(c.name + ".bin", c.bytes));
        EXPECT_EQ(stop_message([&] { (void)load_binary_annotation(path); }),
                  fmt::format(fmt::runtime(c.message), path.string()))
            << c.name;
    }
    // Data that xz cannot decode is reported through xz's exit status.
    const auto corrupt = dir.write("corrupt.bin.xz", "not xz data");
    EXPECT_EQ(stop_message([&] { (void)load_binary_annotation(corrupt); }),
              "Failed to read binary annotation file " + corrupt.string() + ": xz exited with status 1");
}

TEST(LoadAnnotation, GtfAndItsCacheGiveTheSameAnnotation) {
    TempDir dir;
    const auto gtf = std::filesystem::path(TESSALY_TEST_DATA) / "gtf" / "mini_gencode.gtf";
    // Parses with lncRNA allowed and writes the result as a cache, so both loads below start from
    // the same records and use the same filters.
    auto parsed = parse_intervals(0, true, gtf);
    ASSERT_TRUE(parsed.ok());
    const auto cache = dir.file("mini.bin");
    annotation::write_serialized_intervals(cache, parsed.value());

    auto from_gtf = load_annotation(gtf, 0, true);
    auto from_cache = load_annotation(cache, 0, true);
    ASSERT_TRUE(from_gtf.ok());
    ASSERT_TRUE(from_cache.ok());
    EXPECT_EQ(genes_of(from_gtf.value()), genes_of(from_cache.value()));
    EXPECT_EQ(from_gtf.value().overlap_groups(), from_cache.value().overlap_groups());
    EXPECT_EQ(feature_count(from_gtf.value()), parsed.value().size());
    EXPECT_EQ(feature_count(from_cache.value()), parsed.value().size());
    // The trees must match node by node in the same order, not only in size; a null region_tree
    // would mean the cache lacks a region the GTF has.
    for (const auto& [region, tree] : from_gtf.value().feature_tree()) {
        const auto* other = from_cache.value().region_tree({region.rname, region.strand});
        ASSERT_NE(other, nullptr);
        ASSERT_EQ(other->size(), tree.size());
        for (std::size_t i = 0; i < tree.size(); ++i) EXPECT_TRUE(tree.node(i).same_feature(other->node(i)));
    }
}

}  // namespace
}  // namespace tessaly::annotation
