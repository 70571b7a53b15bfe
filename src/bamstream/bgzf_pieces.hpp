#pragma once
// Reads a BGZF file (a BAM) as pieces of decompressed blocks, inflated on
// worker threads and handed out in file order. The reading thread only steps
// from block header to block header; reading the compressed bytes, inflating
// them and checking their checksums is the workers' part. htslib's own
// threaded reader hands out one block at a time under one lock that its
// workers share, and a reading thread that also has records to batch spent
// a good part of its time waiting for that lock.
//
// The pieces end where the file stops being plain, sound BGZF: at a block
// header or block that does not check out, at a block cut short by the end
// of the file, or at an empty block that is not the file's last (an
// end-of-file marker amid the data). What lies from there on is left to a
// reader that knows how to report such damage.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "parallel/job_pool.hpp"

struct libdeflate_decompressor;

namespace tessaly::bamstream {

// A block of a piece: where it lies in the file, and where its data start
// among the piece's data.
struct PieceBlock {
    std::uint64_t address = 0;
    std::size_t start = 0;
};

struct BgzfPiece {
    // The blocks' data, one after another: `size` bytes at `data`. Filled
    // anew for each piece, so not cleared first.
    std::unique_ptr<std::uint8_t[]> data;
    std::size_t size = 0;
    std::size_t capacity = 0;
    std::vector<PieceBlock> blocks;  // in file order

    // The BGZF virtual offset (block address << 16 | offset in its data) of
    // the data byte at `offset` (< size).
    [[nodiscard]] std::uint64_t virtual_offset(std::size_t offset) const;
};

class BgzfPieces {
public:
    // Reads the file open as `fd` (which this takes over and closes) from the
    // block at `address` on, with `workers` threads inflating.
    BgzfPieces(int fd, std::uint64_t address, std::size_t workers);
    BgzfPieces(const BgzfPieces&) = delete;
    BgzfPieces& operator=(const BgzfPieces&) = delete;
    // Waits for the workers' jobs, then closes the file.
    ~BgzfPieces();

    // The next piece in file order, valid until the next call; null once
    // the sound part of the file is used up. Throws what stopped a worker
    // from filling it (such as std::bad_alloc).
    [[nodiscard]] const BgzfPiece* next();

    // After `next` gave null: the address of the first block not handed out,
    // and whether that is the end of the file (false: damage or an odd block
    // lies there).
    [[nodiscard]] std::uint64_t end_address() const { return end_address_; }
    [[nodiscard]] bool reached_file_end() const { return reached_file_end_; }

private:
    struct Slot;
    // Finds the blocks of the next piece from their headers and queues its
    // reading; false when there is none.
    bool start_piece();
    // Reads and inflates the piece of `slot` (on a worker).
    void fill(Slot& slot) const;
    // Inflates the block of `length` bytes at `block`, found at `address`,
    // to `out`, which has room for its data; false when it does not check out.
    bool inflate_block(libdeflate_decompressor* decompressor, const std::uint8_t* block, std::uint32_t length,
                       std::uint64_t address, std::uint8_t* out) const;

    int fd_;
    std::uint64_t file_size_ = 0;
    std::uint64_t next_address_;  // of the next block not yet in a piece
    bool headers_done_ = false;   // no block after `next_address_` goes into a piece
    std::uint64_t end_address_;
    bool reached_file_end_ = false;
    bool stopped_ = false;  // a piece ended at damage: nothing more is handed out

    std::mutex mutex_;
    std::condition_variable filled_;
    std::deque<std::unique_ptr<Slot>> in_flight_;  // in file order
    std::vector<std::unique_ptr<Slot>> spare_;     // their buffers kept for reuse
    std::unique_ptr<Slot> handed_out_;
    std::unique_ptr<parallel::JobPool> pool_;  // last: its jobs end before the rest goes
};

}  // namespace tessaly::bamstream
