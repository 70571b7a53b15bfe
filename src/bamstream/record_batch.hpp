#pragma once
// A batch of alignment records whose data lie one after another in one buffer
// of the batch. A record is added as a copy of what the conversion reads of it
// (core fields, name, CIGAR and tags) without its bases and base qualities,
// which nothing after reading looks at: a long read's record shrinks to a
// tenth, so the reader writes and the workers read far less memory. Batches
// are recycled, and once the first ones have gone round, adding allocates
// nothing.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "bamstream/hts_handles.hpp"

namespace tessaly::bamstream {

// How the conversion takes a record's "M" operations: as they stand (which
// stops it), or split into "=" and "X" runs with the record's MD tag, for
// CRAM inputs, whose decoding gives "M" for every aligned base.
enum class MatchOps : std::uint8_t { AsRecorded, SplitByMd };

class RecordBatch {
public:
    // Room for `capacity` records and `data_bytes` bytes of their data.
    explicit RecordBatch(std::size_t capacity, std::size_t data_bytes = 0);

    // Adds a copy of `record` without its bases and qualities: the kept
    // record has no query sequence (`l_qseq` 0), and its name, CIGAR and tags
    // are those of `record`.
    void add(const bam1_t& record, MatchOps match_ops = MatchOps::AsRecorded);

    [[nodiscard]] std::size_t size() const { return records_.size(); }
    [[nodiscard]] bool empty() const { return records_.empty(); }
    // Bytes the buffer for the records' data holds.
    [[nodiscard]] std::size_t data_capacity() const { return capacity_; }
    // A kept record; its data live in the batch (valid until `clear`).
    [[nodiscard]] const bam1_t& operator[](std::size_t i) const { return records_[i]; }
    // How the conversion takes the "M" operations of record `i`.
    [[nodiscard]] MatchOps match_ops(std::size_t i) const { return match_ops_[i]; }

    // Drops the records; the buffers stay for reuse.
    void clear() {
        records_.clear();
        match_ops_.clear();
        used_ = 0;
    }

private:
    // Makes the buffer hold at least `size` bytes, keeping the kept records'
    // data and pointing them at their new place.
    void grow(std::size_t size);

    std::vector<bam1_t> records_;      // headers whose data point into `data_`
    std::vector<MatchOps> match_ops_;  // one per record
    std::unique_ptr<std::uint8_t[]> data_;
    std::size_t capacity_ = 0;  // bytes in `data_`
    std::size_t used_ = 0;      // bytes taken by the kept records
};

class BatchRecycler {
public:
    explicit BatchRecycler(std::size_t capacity) : capacity_(capacity) {}

    // An empty batch with room for `capacity` records: a returned one when
    // there is one, else a new one with room for `data_bytes` bytes of data
    // (what the last full batch needed, so that a new batch does not grow
    // its buffer step by step, copying and first-touching it each time).
    [[nodiscard]] RecordBatch take(std::size_t data_bytes = 0);
    // Takes back a batch that is no longer needed.
    void give_back(RecordBatch batch);

private:
    std::size_t capacity_;
    std::mutex mutex_;
    std::vector<RecordBatch> spare_;
};

}  // namespace tessaly::bamstream
