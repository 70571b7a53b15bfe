#pragma once
// A batch of alignment records read straight into reusable slots, and a
// store that hands emptied batches out again: once the first batches have
// gone round, reading allocates nothing per record.

#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

#include "bamstream/hts_handles.hpp"

namespace tessaly::bamstream {

class RecordBatch {
public:
    explicit RecordBatch(std::size_t capacity) { slots_.reserve(capacity); }

    // The slot after the last kept record, for the reader to fill. Until
    // `keep` it is not part of the batch, and the next call returns it again.
    [[nodiscard]] bam1_t* next_slot() {
        if (size_ == slots_.size()) slots_.push_back(make_record());
        return slots_[size_].get();
    }
    // Makes the record in the slot of `next_slot` part of the batch.
    void keep() { ++size_; }

    [[nodiscard]] std::size_t size() const { return size_; }
    [[nodiscard]] bool empty() const { return size_ == 0; }
    [[nodiscard]] const bam1_t& operator[](std::size_t i) const { return *slots_[i]; }

    // Drops the records; their slots stay for reuse.
    void clear() { size_ = 0; }

private:
    std::vector<RecordPtr> slots_;
    std::size_t size_ = 0;
};

class BatchRecycler {
public:
    explicit BatchRecycler(std::size_t capacity) : capacity_(capacity) {}

    // An empty batch with room for `capacity` records: a returned one when
    // there is one.
    [[nodiscard]] RecordBatch take();
    // Takes back a batch that is no longer needed.
    void give_back(RecordBatch batch);

private:
    std::size_t capacity_;
    std::mutex mutex_;
    std::vector<RecordBatch> spare_;
};

}  // namespace tessaly::bamstream
