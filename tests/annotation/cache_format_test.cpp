/*
 * Checks the binary payload codec and the cache writer. encode_payload, encoded_length and
 * decode_payload are tested in three ways: against a hand-built byte layout, by round trips of
 * records that take each optional branch, and against payloads damaged at known offsets, whose
 * error texts name the field that failed. The writer tests read the written file back and compare
 * it with a 4-byte little-endian length before each payload. They then check the stop messages for
 * a path that cannot be opened, a full device and a path that already exists. Each test works in
 * its own TempDir.
 */
#include "annotation/cache_format.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "annotation/test_files.hpp"

namespace tessaly::annotation {
namespace {

using namespace types;

// Builds a record with first -1 and last at the int32 maximum, the extreme values of each 4-byte
// field, and texts of 4, 10 and 4 bytes, so the case lengths below differ only in their gene type
// and tags parts.
TaggedIntervalMeta sample(std::optional<GeneTypeValue> gene_type, std::optional<std::vector<std::uint8_t>> tags) {
    return {-1, 2147483647, {"chr1", "ENSG1:TP53", "exon", false, std::move(gene_type), std::move(tags)}};
}

TEST(CacheCodec, LayoutAndLengths) {
    std::string bytes;
    const TaggedIntervalMeta plain{5, 9, {"c", "i:d", "exon", true, std::nullopt, std::nullopt}};
    encode_payload(plain, bytes);
    // Layout traced from these bytes: first and last are 4-byte little-endian integers. Each text
    // is an 8-byte little-endian count followed by its bytes. Then come one byte each for strand
    // (1 for true), the gene type marker and the tags marker, the markers 0 when absent. The fixed
    // parts sum to 35 bytes (8 + 3 × 8 + 3), and the texts add 1 + 3 + 4, giving 43.
    const std::string expected(
        "\x05\0\0\0\x09\0\0\0"
        "\x01\0\0\0\0\0\0\0c"
        "\x03\0\0\0\0\0\0\0i:d"
        "\x04\0\0\0\0\0\0\0exon"
        "\x01\0\0",
        43);
    EXPECT_EQ(bytes, expected);
    EXPECT_EQ(encoded_length(plain), 35U + 1 + 3 + 4);

    // Lengths follow the same layout. The texts of sample add 18 bytes. A known gene type adds 8:
    // a 4-byte variant index and a 4-byte code. An other gene type adds the 4-byte variant and an
    // 8-byte count (12), then its 8 text bytes. A present tags vector adds its 8-byte count plus
    // one byte per tag, so the empty one still adds 8.
    const struct {
        TaggedIntervalMeta record;
        std::size_t length;
    } cases[] = {
        {sample(std::nullopt, std::nullopt), 35 + 4 + 10 + 4},
        {sample(GeneTypeValue::known(tags::GeneType::lncRNA), std::nullopt), 35 + 18 + 8},
        {sample(GeneTypeValue::other("odd type"), std::vector<std::uint8_t>{}), 35 + 18 + 12 + 8 + 8},
        {sample(GeneTypeValue::known(tags::GeneType::unannotated_segment), std::vector<std::uint8_t>{35, 35, 6}),
         35 + 18 + 8 + 8 + 3},
    };
    // Besides the length, each payload must decode back to an equal record, which covers absent,
    // known and other gene types and absent, empty and non-empty tags.
    for (const auto& c : cases) {
        std::string payload;
        encode_payload(c.record, payload);
        EXPECT_EQ(payload.size(), c.length);
        EXPECT_EQ(encoded_length(c.record), c.length);
        const auto decoded = decode_payload(payload);
        ASSERT_TRUE(std::holds_alternative<TaggedIntervalMeta>(decoded));
        EXPECT_EQ(std::get<TaggedIntervalMeta>(decoded), c.record);
    }
}

TEST(CacheCodec, DamagedPayloads) {
    std::string good;
    encode_payload(sample(GeneTypeValue::known(tags::GeneType::lncRNA), std::vector<std::uint8_t>{1}), good);
    // Offsets in `good`: rname count at 8, strand at 50, gene type marker 51,
    // variant 52, code 56, tags marker 60, tags count 61; 70 bytes in all.
    auto with = [&good](std::size_t offset, std::string_view bytes) {
        // Replaces bytes in place without changing the payload's length, so only the one field is
        // damaged.
        std::string damaged = good;
        damaged.replace(offset, bytes.size(), bytes);
        return damaged;
    };
    // Traces of the counts: after the rname count at 8..16, 70 − 16 = 54 bytes remain. The tags
    // count bytes read little-endian as 2^56, with one byte left after them. A 58-byte prefix ends
    // inside the 4-byte code at 56 with 2 bytes left. The variant index is bounded by 2 and the
    // code by 41, so 41 is just past the code range.
    const struct {
        std::string name;
        std::string payload;
        std::string error;
    } cases[] = {
        {"shorter than 8 bytes", good.substr(0, 7), "unexpected end of payload in last: 4 bytes needed, 3 left"},
        {"text count past the end", with(8, std::string("\xff\xff\xff\xff\xff\xff\xff\x7f", 8)),
         "length 9223372036854775807 of rname runs past the end of the payload (54 bytes left)"},
        {"text not UTF-8", with(16, "\xff"), "rname is not valid UTF-8"},
        {"strand byte", with(50, "\x02"), "invalid value 2 for strand, expected 0 or 1"},
        {"gene type marker", with(51, "\x07"), "invalid value 7 for gene_type marker, expected 0 or 1"},
        {"gene type variant", with(52, "\x02"), "invalid value 2, expected variant index 0 <= i < 2"},
        {"gene type code 41", with(56, "\x29"), "invalid value 41, expected variant index 0 <= i < 41"},
        {"tags marker", with(60, "\x02"), "invalid value 2 for tags marker, expected 0 or 1"},
        {"tags count past the end", with(61, std::string("\x00\x00\x00\x00\x00\x00\x00\x01", 8)),
         "count 72057594037927936 of tags runs past the end of the payload (1 bytes left)"},
        {"ends inside a field", good.substr(0, 58),
         "unexpected end of payload in gene_type code: 4 bytes needed, 2 left"},
    };
    // Every damaged payload must come back as a DecodeError value rather than stopping the
    // program, with the exact description text.
    for (const auto& c : cases) {
        const auto decoded = decode_payload(c.payload);
        ASSERT_TRUE(std::holds_alternative<DecodeError>(decoded)) << c.name;
        EXPECT_EQ(std::get<DecodeError>(decoded).description, c.error) << c.name;
    }
    // Extra bytes after the tags are ignored.
    const auto longer = decode_payload(good + "extra");
    ASSERT_TRUE(std::holds_alternative<TaggedIntervalMeta>(longer));
}

TEST(CacheWriter, WritesRecordsAndStopsOnFailure) {
    test_files::TempDir dir;
    const std::vector<TaggedIntervalMeta> records = {
        sample(std::nullopt, std::nullopt),
        sample(GeneTypeValue::other("x"), std::vector<std::uint8_t>{3}),
    };
    const auto path = dir.file("out.bin");
    write_serialized_intervals(path, records);
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Rebuilds the expected file: for each record, the payload size as 4 little-endian bytes and
    // then the payload, with nothing between records or after the last.
    std::string expected;
    for (const auto& r : records) {
        std::string payload;
        encode_payload(r, payload);
        const auto n = static_cast<std::uint32_t>(payload.size());
        expected += std::string{static_cast<char>(n), static_cast<char>(n >> 8), static_cast<char>(n >> 16),
                                static_cast<char>(n >> 24)};
        expected += payload;
    }
    EXPECT_EQ(bytes, expected);

    // A parent directory that does not exist makes the open fail, and the writer stops with the
    // path in the message rather than returning an error.
    const auto unwritable = dir.file("no/such/dir/out.bin");
    EXPECT_EQ(test_files::stop_message([&] { write_serialized_intervals(unwritable, records); }),
              "Failed to open path \"" + unwritable.string() + "\" for writing");
    // Writes to /dev/full fail with no space left on device, which exercises the failure paths;
    // the block is skipped where the device does not exist.
    if (std::filesystem::exists("/dev/full")) {
        const auto full = [&](const std::vector<TaggedIntervalMeta>& written) {
            int error = 0;
            auto file = util::BufferedFile::create("/dev/full", error);
            EXPECT_TRUE(file);
            return test_files::stop_message([&] { write_serialized_records(*file, "/dev/full", written); });
        };
        // 2000 records are more than the file buffer holds, so a write fails before the end; the
        // test accepts either the per-record message or the lengths message, whichever the failure
        // surfaces in.
        const std::string message = full(std::vector<TaggedIntervalMeta>(2000, records[1]));
        EXPECT_TRUE((message.starts_with("Failure to write ivl ") && message.ends_with(" to disk at \"/dev/full\"")) ||
                    message == "Failed to write record lengths to file \"/dev/full\"")
            << message;
        // Records that fit the buffer fail only at the last flush, which must not pass silently.
        EXPECT_EQ(full(records), "Failed to finish writing \"/dev/full\": No space left on device");
    }
}

TEST(CacheWriter, NeverWritesOverAFileThatCameMeanwhile) {
    // gff-cache looked before it parsed the GTF; a file that has come since
    // stays as it is, and the finished cache goes.
    test_files::TempDir dir;
    // The file exists before writing starts. The writer must stop with REFUSE_OVERWRITE, keep the
    // old contents and leave no other file behind, which the one-entry directory count checks.
    const auto path = dir.write("out.bin", "someone else's");
    EXPECT_EQ(test_files::stop_message([&] { write_serialized_intervals(path, {sample(std::nullopt, std::nullopt)}); }),
              REFUSE_OVERWRITE);
    std::ifstream in(path, std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()), "someone else's");
    EXPECT_EQ(
        std::distance(std::filesystem::directory_iterator(path.parent_path()), std::filesystem::directory_iterator()),
        1);
}

}  // namespace
}  // namespace tessaly::annotation
