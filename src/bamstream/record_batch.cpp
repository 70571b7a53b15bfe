#include "bamstream/record_batch.hpp"

namespace tessaly::bamstream {

RecordBatch::RecordBatch(std::size_t capacity) : reading_(make_record()) { records_.reserve(capacity); }

namespace {

// Each record's data starts at a multiple of this, as htslib's own buffers
// do, so that its CIGAR operations and tag values can be read in place.
constexpr std::size_t DATA_ALIGNMENT = 8;

std::size_t aligned_size(std::int32_t length) {
    const auto size = static_cast<std::size_t>(length);
    return (size + DATA_ALIGNMENT - 1) / DATA_ALIGNMENT * DATA_ALIGNMENT;
}

}  // namespace

void RecordBatch::keep() {
    const bam1_t& record = *reading_;
    const std::uint8_t* before = data_.data();
    const std::size_t offset = data_.size();
    data_.insert(data_.end(), record.data, record.data + record.l_data);
    data_.resize(offset + aligned_size(record.l_data));  // the padding to the next record
    bam1_t& kept = records_.emplace_back(record);
    kept.m_data = static_cast<std::uint32_t>(record.l_data);
    kept.data = data_.data() + offset;
    if (data_.data() != before) {
        // The buffer moved as it grew: point the earlier records at their new place.
        std::size_t at = 0;
        for (bam1_t& earlier : records_) {
            earlier.data = data_.data() + at;
            at += aligned_size(earlier.l_data);
        }
    }
}

RecordBatch BatchRecycler::take() {
    {
        std::lock_guard lock(mutex_);
        if (!spare_.empty()) {
            RecordBatch batch = std::move(spare_.back());
            spare_.pop_back();
            return batch;
        }
    }
    return RecordBatch(capacity_);
}

void BatchRecycler::give_back(RecordBatch batch) {
    batch.clear();
    std::lock_guard lock(mutex_);
    spare_.push_back(std::move(batch));
}

}  // namespace tessaly::bamstream
