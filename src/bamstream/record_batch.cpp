#include "bamstream/record_batch.hpp"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "util/huge_pages.hpp"

namespace tessaly::bamstream {
namespace {

// Each record's data starts at a multiple of this, as htslib's own buffers
// do, so that its CIGAR operations and tag values can be read in place.
constexpr std::size_t DATA_ALIGNMENT = 8;

// Room left free before each read, at least: most records fit, so htslib
// rarely has to put one in a buffer of its own.
constexpr std::size_t MIN_ROOM = 64 * 1024;

std::size_t aligned_size(std::size_t size) { return (size + DATA_ALIGNMENT - 1) / DATA_ALIGNMENT * DATA_ALIGNMENT; }

bool owns_own_data(bam1_t& record) { return (bam_get_mempolicy(&record) & BAM_USER_OWNS_DATA) == 0; }

}  // namespace

RecordBatch::RecordBatch(std::size_t capacity, std::size_t data_bytes) : reading_(make_record()) {
    records_.reserve(capacity);
    if (data_bytes > 0) grow(data_bytes);
}

bam1_t* RecordBatch::next_slot() {
    bam1_t* record = reading_.get();
    // A record too long for the room it was given went to a buffer that
    // htslib allocated for it; that buffer is not needed any more.
    if (owns_own_data(*record)) std::free(record->data);
    const std::size_t room = std::max(largest_, MIN_ROOM);
    if (capacity_ - used_ < room) grow(std::max(capacity_ * 2, used_ + room));
    record->data = data_.get() + used_;
    record->m_data = static_cast<std::uint32_t>(
        std::min<std::size_t>(capacity_ - used_, std::numeric_limits<std::uint32_t>::max()));
    record->l_data = 0;
    // htslib then writes into the room in place, and never frees or grows it:
    // a longer record goes to a new buffer of its own.
    bam_set_mempolicy(record, BAM_USER_OWNS_DATA);
    return record;
}

void RecordBatch::keep() {
    bam1_t& record = *reading_;
    const auto length = static_cast<std::size_t>(record.l_data);
    largest_ = std::max(largest_, length);
    std::uint8_t* place = data_.get() + used_;
    if (record.data != place) {
        // It did not fit in the room it was given.
        if (capacity_ - used_ < length) grow(std::max(capacity_ * 2, used_ + aligned_size(length) + MIN_ROOM));
        place = data_.get() + used_;
        std::memcpy(place, record.data, length);
    }
    bam1_t& kept = records_.emplace_back(record);
    kept.data = place;
    kept.m_data = static_cast<std::uint32_t>(length);
    bam_set_mempolicy(&kept, BAM_USER_OWNS_DATA);
    used_ += aligned_size(length);
}

void RecordBatch::grow(std::size_t size) {
    auto bigger = std::make_unique_for_overwrite<std::uint8_t[]>(size);
    // A full batch holds megabytes, written once per use by the reader: on
    // huge pages its first touches are a few hundred times fewer.
    util::advise_huge_pages(bigger.get(), size);
    if (used_ > 0) std::memcpy(bigger.get(), data_.get(), used_);
    for (bam1_t& record : records_) record.data = bigger.get() + (record.data - data_.get());
    data_ = std::move(bigger);
    capacity_ = size;
}

RecordBatch BatchRecycler::take(std::size_t data_bytes) {
    {
        std::lock_guard lock(mutex_);
        if (!spare_.empty()) {
            RecordBatch batch = std::move(spare_.back());
            spare_.pop_back();
            return batch;
        }
    }
    return RecordBatch(capacity_, data_bytes);
}

void BatchRecycler::give_back(RecordBatch batch) {
    batch.clear();
    std::lock_guard lock(mutex_);
    spare_.push_back(std::move(batch));
}

}  // namespace tessaly::bamstream
