#include "bamstream/record_batch.hpp"

#include <algorithm>
#include <cstring>

#include "parallel/huge_pages.hpp"

namespace tessaly::bamstream {
namespace {

// Each record's data starts at a multiple of this, as htslib's own buffers
// do, so that its CIGAR operations and tag values can be read in place.
constexpr std::size_t DATA_ALIGNMENT = 8;

// The smallest buffer a batch starts with.
constexpr std::size_t MIN_DATA_BYTES = 64 * 1024;

std::size_t aligned_size(std::size_t size) { return (size + DATA_ALIGNMENT - 1) / DATA_ALIGNMENT * DATA_ALIGNMENT; }

}  // namespace

RecordBatch::RecordBatch(std::size_t capacity, std::size_t data_bytes) {
    records_.reserve(capacity);
    match_ops_.reserve(capacity);
    if (data_bytes > 0) grow(data_bytes);
}

void RecordBatch::add(const bam1_t& record, MatchOps match_ops) {
    // The name (with the NULs that align the CIGAR) and the CIGAR come first
    // in a record's data, then the bases and qualities, then the tags.
    const auto head = static_cast<std::size_t>(record.core.l_qname) + 4 * std::size_t{record.core.n_cigar};
    const std::uint8_t* tags = bam_get_aux(&record);
    const auto tail = static_cast<std::size_t>(record.data + record.l_data - tags);
    const std::size_t length = head + tail;
    // The next record starts after this one's padding: room for both keeps
    // `used_` within the buffer.
    const std::size_t room = aligned_size(length);
    if (capacity_ - used_ < room) grow(std::max({capacity_ * 2, used_ + room, MIN_DATA_BYTES}));
    std::uint8_t* place = data_.get() + used_;
    std::memcpy(place, record.data, head);
    if (tail > 0) std::memcpy(place + head, tags, tail);
    bam1_t& kept = records_.emplace_back(record);
    kept.core.l_qseq = 0;
    kept.data = place;
    kept.l_data = static_cast<int>(length);
    kept.m_data = static_cast<std::uint32_t>(length);
    bam_set_mempolicy(&kept, BAM_USER_OWNS_DATA);
    match_ops_.push_back(match_ops);
    used_ += room;
}

void RecordBatch::grow(std::size_t size) {
    auto bigger = std::make_unique_for_overwrite<std::uint8_t[]>(size);
    // A batch of reads with long CIGARs and tags holds megabytes, written
    // once per use by the reader: on huge pages its first touches are a few
    // hundred times fewer.
    parallel::advise_huge_pages(bigger.get(), size);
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
