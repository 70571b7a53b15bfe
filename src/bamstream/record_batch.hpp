#pragma once
// A batch of alignment records: each is read into one reused record and
// then copied, data and all, into one buffer of the batch. Once the first
// batches have gone round, reading allocates nothing per record (records read
// straight into their own slots would each grow their buffer again and again
// as longer records come along).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "bamstream/hts_handles.hpp"

namespace tessaly::bamstream {

class RecordBatch {
public:
    explicit RecordBatch(std::size_t capacity);

    // The record for the reader to fill. Until `keep` it is not part of the
    // batch, and the next call returns it again.
    [[nodiscard]] bam1_t* next_slot() { return reading_.get(); }
    // Copies the record of `next_slot` into the batch.
    void keep();

    [[nodiscard]] std::size_t size() const { return records_.size(); }
    [[nodiscard]] bool empty() const { return records_.empty(); }
    // A kept record; its data lives in the batch (valid until `clear`).
    [[nodiscard]] const bam1_t& operator[](std::size_t i) const { return records_[i]; }

    // Drops the records; the buffers stay for reuse.
    void clear() {
        records_.clear();
        data_.clear();
    }

private:
    RecordPtr reading_;
    std::vector<bam1_t> records_;     // headers whose data point into `data_`
    std::vector<std::uint8_t> data_;  // the kept records' data, one after another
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
