#include "bamstream/record_batch.hpp"

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace tessaly::bamstream {
namespace {

const std::string HEADER = "@SQ\tSN:chr1\tLN:100000\n";

// A record whose name, CIGAR, sequence and tag grow with `i`, so that the
// batch's data buffer has to move several times while it fills.
std::string line(int i) {
    const std::string bases(static_cast<std::size_t>(10 + 37 * i), 'A');
    return "read" + std::to_string(i) + "_transcript\t0\tchr1\t" + std::to_string(100 + i) + "\t60\t" +
           std::to_string(bases.size()) + "=\t*\t0\t0\t" + bases + "\t*\tXN:i:" + std::to_string(i);
}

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
