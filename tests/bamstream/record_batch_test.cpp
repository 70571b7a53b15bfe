#include "bamstream/record_batch.hpp"

#include <cstdint>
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

void fill(RecordBatch& batch, sam_hdr_t* header, int count) {
    for (int i = 0; i < count; ++i) {
        std::string text = line(i);
        kstring_t k{text.size(), text.size() + 1, text.data()};
        ASSERT_GE(sam_parse1(&k, header, batch.next_slot()), 0);
        batch.keep();
    }
}

void expect_records(const RecordBatch& batch, int count) {
    ASSERT_EQ(batch.size(), static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        const bam1_t& record = batch[static_cast<std::size_t>(i)];
        EXPECT_EQ(std::string(bam_get_qname(&record)), "read" + std::to_string(i) + "_transcript");
        EXPECT_EQ(record.core.pos, 99 + i);
        ASSERT_EQ(record.core.n_cigar, 1u);
        EXPECT_EQ(bam_cigar_oplen(bam_get_cigar(&record)[0]), static_cast<std::uint32_t>(10 + 37 * i));
        EXPECT_EQ(bam_cigar_op(bam_get_cigar(&record)[0]), static_cast<std::uint32_t>(BAM_CEQUAL));
        const std::uint8_t* tag = bam_aux_get(&record, "XN");
        ASSERT_NE(tag, nullptr);
        EXPECT_EQ(bam_aux2i(tag), i);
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

TEST(RecordBatch, RecordsLongerThanTheRoomLeftAreKeptWhole) {
    // Lengths around and far beyond what a batch leaves free before a read,
    // first, between and after short records, kept and skipped.
    const std::vector<std::size_t> lengths{300000, 12, 70000, 65536, 9, 1000000, 40};
    HeaderPtr header(sam_hdr_parse(HEADER.size(), HEADER.c_str()));
    BatchRecycler recycler(2);
    for (int round = 0; round < 2; ++round) {
        RecordBatch batch = recycler.take();
        for (std::size_t i = 0; i < lengths.size(); ++i) {
            std::string skipped = line(99, lengths[lengths.size() - 1 - i]);
            kstring_t k{skipped.size(), skipped.size() + 1, skipped.data()};
            ASSERT_GE(sam_parse1(&k, header.get(), batch.next_slot()), 0);
            std::string text = line(static_cast<int>(i), lengths[i]);
            k = kstring_t{text.size(), text.size() + 1, text.data()};
            ASSERT_GE(sam_parse1(&k, header.get(), batch.next_slot()), 0);
            batch.keep();
        }
        ASSERT_EQ(batch.size(), lengths.size());
        for (std::size_t i = 0; i < lengths.size(); ++i) {
            const bam1_t& record = batch[i];
            EXPECT_EQ(std::string(bam_get_qname(&record)), "read" + std::to_string(i) + "_transcript");
            EXPECT_EQ(record.core.l_qseq, static_cast<std::int32_t>(lengths[i]));
            EXPECT_EQ(bam_seqi(bam_get_seq(&record), lengths[i] - 1), seq_nt16_table['A']);
            EXPECT_EQ(bam_aux2i(bam_aux_get(&record, "XN")), static_cast<std::int64_t>(i));
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(record.data) % 8, 0u);
        }
        recycler.give_back(std::move(batch));
    }
}

TEST(RecordBatch, HoldsWhatEachInputFormatDecodes) {
    // htslib decodes each format into the room the batch gives it; the kept
    // records must equal those read into a record of htslib's own.
    const std::string data = TESSALY_TEST_DATA "/bam/";
    for (const char* name : {"small.sam", "small.sam.gz", "small.bam", "small.cram"}) {
        auto plain_input = AlignmentReader::open(data + name);
        auto batch_input = AlignmentReader::open(data + name);
        auto& plain_reader = std::get<AlignmentReader>(plain_input);
        auto& batch_reader = std::get<AlignmentReader>(batch_input);
        std::vector<std::vector<std::uint8_t>> expected;
        for (auto record = make_record(); plain_reader.read(record.get()) == ReadStatus::Record;) {
            expected.emplace_back(record->data, record->data + record->l_data);
        }
        RecordBatch batch(2);
        while (batch_reader.read(batch.next_slot()) == ReadStatus::Record) batch.keep();
        EXPECT_EQ(expected.size(), 4u) << name;
        ASSERT_EQ(batch.size(), expected.size()) << name;
        for (std::size_t i = 0; i < expected.size(); ++i) {
            const bam1_t& record = batch[i];
            EXPECT_EQ(std::vector<std::uint8_t>(record.data, record.data + record.l_data), expected[i]) << name;
        }
    }
}

TEST(RecordBatch, ARecordNotKeptIsNotPartOfTheBatch) {
    HeaderPtr header(sam_hdr_parse(HEADER.size(), HEADER.c_str()));
    RecordBatch batch(2);
    std::string text = line(3);
    kstring_t k{text.size(), text.size() + 1, text.data()};
    ASSERT_GE(sam_parse1(&k, header.get(), batch.next_slot()), 0);
    EXPECT_TRUE(batch.empty());
    fill(batch, header.get(), 1);
    expect_records(batch, 1);
}

}  // namespace
}  // namespace tessaly::bamstream
