#include "bamstream/record_batch.hpp"

#include <cstdint>
#include <cstring>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "bamstream/alignment_reader.hpp"

namespace tessaly::bamstream {
namespace {

const std::string HEADER = "@SQ\tSN:chr1\tLN:100000\n";

// A record numbered `i` (in its name and its tag) with `length` bases.
std::string line(int i, std::size_t length) {
    const std::string bases(length, 'A');
    return "read" + std::to_string(i) + "_transcript\t0\tchr1\t" + std::to_string(100 + i) + "\t60\t" +
           std::to_string(bases.size()) + "=\t*\t0\t0\t" + bases + "\t*\tXN:i:" + std::to_string(i);
}

// Records whose length grows with `i`, so that the batch's data buffer has to
// move several times while it fills.
std::string line(int i) { return line(i, static_cast<std::size_t>(10 + 37 * i)); }

// Parses one SAM line into `record`.
void parse(std::string text, sam_hdr_t* header, bam1_t* record) {
    kstring_t k{text.size(), text.size() + 1, text.data()};
    ASSERT_GE(sam_parse1(&k, header, record), 0) << text;
}

// Odd records are marked as from CRAM, even ones not.
MatchOps match_ops_of(int i) { return i % 2 ? MatchOps::SplitByMd : MatchOps::AsRecorded; }

void fill(RecordBatch& batch, sam_hdr_t* header, int count) {
    const RecordPtr record = make_record();
    for (int i = 0; i < count; ++i) {
        parse(line(i), header, record.get());
        batch.add(*record, match_ops_of(i));
    }
}

void expect_records(const RecordBatch& batch, int count) {
    ASSERT_EQ(batch.size(), static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        const bam1_t& record = batch[static_cast<std::size_t>(i)];
        EXPECT_EQ(std::string(bam_get_qname(&record)), "read" + std::to_string(i) + "_transcript");
        EXPECT_EQ(record.core.pos, 99 + i);
        EXPECT_EQ(record.core.l_qseq, 0);  // the bases are not kept
        ASSERT_EQ(record.core.n_cigar, 1u);
        EXPECT_EQ(bam_cigar_oplen(bam_get_cigar(&record)[0]), static_cast<std::uint32_t>(10 + 37 * i));
        EXPECT_EQ(bam_cigar_op(bam_get_cigar(&record)[0]), static_cast<std::uint32_t>(BAM_CEQUAL));
        const std::uint8_t* tag = bam_aux_get(&record, "XN");
        ASSERT_NE(tag, nullptr);
        EXPECT_EQ(bam_aux2i(tag), i);
        EXPECT_EQ(batch.match_ops(static_cast<std::size_t>(i)), match_ops_of(i));
    }
}

TEST(RecordBatch, KeptRecordsStayIntactWhileTheBatchGrowsAndAfterReuse) {
    HeaderPtr header(sam_hdr_parse(HEADER.size(), HEADER.c_str()));
    BatchRecycler recycler(4);
    RecordBatch batch = recycler.take();
    fill(batch, header.get(), 60);
    expect_records(batch, 60);

    // A batch given back comes out empty and takes new records in its old buffers.
    recycler.give_back(std::move(batch));
    RecordBatch again = recycler.take();
    EXPECT_TRUE(again.empty());
    fill(again, header.get(), 25);
    expect_records(again, 25);
}

TEST(RecordBatch, ANewBatchStartsWithTheRoomAskedFor) {
    HeaderPtr header(sam_hdr_parse(HEADER.size(), HEADER.c_str()));
    BatchRecycler recycler(4);
    RecordBatch first = recycler.take();
    fill(first, header.get(), 60);
    const std::size_t needed = first.data_capacity();
    // No batch has come back, so this one is new: its buffer already holds
    // what the first batch needed, and its records are kept as before.
    RecordBatch second = recycler.take(needed);
    EXPECT_GE(second.data_capacity(), needed);
    fill(second, header.get(), 60);
    expect_records(second, 60);
    EXPECT_EQ(second.data_capacity(), needed);  // the same records fit without growing
}

TEST(RecordBatch, LongRecordsAreKeptWholeBesideShortOnes) {
    // Long reads, and tags far longer than a new batch's buffer, first,
    // between and after short records; the buffer grows under kept records.
    const std::vector<std::size_t> lengths{300000, 12, 70000, 65536, 9, 1000000, 40};
    HeaderPtr header(sam_hdr_parse(HEADER.size(), HEADER.c_str()));
    BatchRecycler recycler(2);
    const RecordPtr record = make_record();
    for (int round = 0; round < 2; ++round) {
        RecordBatch batch = recycler.take();
        for (std::size_t i = 0; i < lengths.size(); ++i) {
            const std::string long_tag(lengths[lengths.size() - 1 - i], 'T');
            parse(line(static_cast<int>(i), lengths[i]) + "\tXL:Z:" + long_tag, header.get(), record.get());
            batch.add(*record);
        }
        ASSERT_EQ(batch.size(), lengths.size());
        for (std::size_t i = 0; i < lengths.size(); ++i) {
            const bam1_t& kept = batch[i];
            EXPECT_EQ(std::string(bam_get_qname(&kept)), "read" + std::to_string(i) + "_transcript");
            EXPECT_EQ(bam_cigar_oplen(bam_get_cigar(&kept)[0]), lengths[i]);
            EXPECT_EQ(bam_aux2i(bam_aux_get(&kept, "XN")), static_cast<std::int64_t>(i));
            EXPECT_EQ(std::string(bam_aux2Z(bam_aux_get(&kept, "XL"))).size(), lengths[lengths.size() - 1 - i]);
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(kept.data) % 8, 0u);
        }
        recycler.give_back(std::move(batch));
    }
}

TEST(RecordBatch, ARecordThatFillsANewBufferLeavesRoomForItsPadding) {
    // A first record longer than a new batch's buffer sizes the buffer to
    // itself; whatever its length modulo the 8-byte alignment, the records
    // after it must land inside the buffer.
    HeaderPtr header(sam_hdr_parse(HEADER.size(), HEADER.c_str()));
    const RecordPtr record = make_record();
    for (std::size_t extra = 0; extra < 8; ++extra) {
        RecordBatch batch(3);
        parse(line(0) + "\tXL:Z:" + std::string(100000 + extra, 'T'), header.get(), record.get());
        batch.add(*record);
        for (int i = 1; i < 3; ++i) {
            parse(line(i), header.get(), record.get());
            batch.add(*record);
        }
        ASSERT_EQ(batch.size(), 3u);
        EXPECT_EQ(std::string(bam_aux2Z(bam_aux_get(&batch[0], "XL"))).size(), 100000 + extra);
        for (std::size_t i = 1; i < 3; ++i)
            EXPECT_EQ(bam_aux2i(bam_aux_get(&batch[i], "XN")), static_cast<std::int64_t>(i));
    }
}

TEST(RecordBatch, KeepsAllButTheBasesOfWhatEachInputFormatDecodes) {
    // The kept records must equal those htslib reads, but for the bases and
    // qualities: the same core fields, name, CIGAR and tags.
    const std::string data = TESSALY_TEST_DATA "/bam/";
    const auto without_bases = [](const bam1_t& record) {
        const auto head = static_cast<std::size_t>(record.core.l_qname) + 4 * std::size_t{record.core.n_cigar};
        std::vector<std::uint8_t> bytes(record.data, record.data + head);
        bytes.insert(bytes.end(), bam_get_aux(&record), record.data + record.l_data);
        return bytes;
    };
    for (const char* name : {"small.sam", "small.sam.gz", "small.bam", "small.cram"}) {
        auto opened = AlignmentReader::open(data + name);
        auto& reader = std::get<AlignmentReader>(opened);
        std::vector<bam1_core_t> cores;
        std::vector<std::vector<std::uint8_t>> expected;
        RecordBatch batch(2);
        for (auto record = make_record(); reader.read(record.get()) == ReadStatus::Record;) {
            cores.push_back(record->core);
            cores.back().l_qseq = 0;
            expected.push_back(without_bases(*record));
            batch.add(*record);
        }
        EXPECT_EQ(expected.size(), 4u) << name;
        ASSERT_EQ(batch.size(), expected.size()) << name;
        for (std::size_t i = 0; i < expected.size(); ++i) {
            const bam1_t& kept = batch[i];
            EXPECT_EQ(std::vector<std::uint8_t>(kept.data, kept.data + kept.l_data), expected[i]) << name;
            EXPECT_EQ(std::memcmp(&kept.core, &cores[i], sizeof(bam1_core_t)), 0) << name;
        }
    }
}

}  // namespace
}  // namespace tessaly::bamstream
