#include "bamstream/bgzf_pieces.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <exception>

#include <htslib/hts_endian.h>
#include <libdeflate.h>

namespace tessaly::bamstream {
namespace {

constexpr std::size_t HEADER_BYTES = 18;
constexpr std::size_t TRAILER_BYTES = 8;  // CRC32, then the data's length
constexpr std::uint32_t MAX_BLOCK_DATA = 65536;
// A piece is some 64 blocks, a few megabytes of data: handing out fewer,
// larger pieces took the reading thread less time than 8 or 32 blocks did.
constexpr std::size_t BLOCKS_PER_PIECE = 64;
// Pieces inflating or inflated ahead of the reader, per worker (and two more).
constexpr std::size_t PIECES_PER_WORKER = 1;

// The length of a block's data, from its trailer.
std::uint32_t data_size(const std::uint8_t* block, std::uint32_t length) { return le_to_u32(block + length - 4); }

// A gzip member header with the one extra field BGZF writes, its block size.
bool is_bgzf_header(const std::uint8_t* header) {
    return header[0] == 31 && header[1] == 139 && header[2] == 8 && (header[3] & 4) != 0 &&
           le_to_u16(header + 10) == 6 && header[12] == 'B' && header[13] == 'C' && le_to_u16(header + 14) == 2;
}

// Reads `bytes` bytes at `offset` whole; false on an error or the file's end.
bool read_exactly(int fd, std::uint8_t* into, std::size_t bytes, std::uint64_t offset) {
    while (bytes > 0) {
        const ssize_t got = ::pread(fd, into, bytes, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        into += got;
        bytes -= static_cast<std::size_t>(got);
        offset += static_cast<std::uint64_t>(got);
    }
    return true;
}

struct DecompressorFree {
    void operator()(libdeflate_decompressor* decompressor) const { libdeflate_free_decompressor(decompressor); }
};

// Each worker's own: a decompressor holds its tables between blocks.
libdeflate_decompressor* thread_decompressor() {
    thread_local const std::unique_ptr<libdeflate_decompressor, DecompressorFree> decompressor(
        libdeflate_alloc_decompressor());
    return decompressor.get();
}

}  // namespace

std::uint64_t BgzfPiece::virtual_offset(std::size_t offset) const {
    // The last block that starts at or before `offset`: an empty block
    // starts where the next one does, and the data byte is the next one's.
    const auto after = std::upper_bound(blocks.begin(), blocks.end(), offset,
                                        [](std::size_t at, const PieceBlock& block) { return at < block.start; });
    const PieceBlock& block = *(after - 1);
    return (block.address << 16) | (offset - block.start);
}

struct BgzfPieces::Slot {
    BgzfPiece piece;
    std::vector<std::uint8_t> compressed;
    std::uint64_t first_address = 0;
    std::vector<std::uint32_t> lengths;  // of the compressed blocks
    std::exception_ptr failure;          // what stopped the worker filling it
    bool filled = false;                 // under the mutex
};

BgzfPieces::BgzfPieces(int fd, std::uint64_t address, std::size_t workers)
    : fd_(fd),
      next_address_(address),
      end_address_(address),
      pool_(std::make_unique<parallel::JobPool>(std::max<std::size_t>(workers, 1))) {
    struct stat status {};
    if (::fstat(fd_, &status) == 0)
        file_size_ = static_cast<std::uint64_t>(status.st_size);
    else
        headers_done_ = true;
}

BgzfPieces::~BgzfPieces() {
    pool_.reset();
    ::close(fd_);
}

bool BgzfPieces::start_piece() {
    if (headers_done_) return false;
    std::unique_ptr<Slot> slot;
    if (spare_.empty()) {
        slot = std::make_unique<Slot>();
    } else {
        slot = std::move(spare_.back());
        spare_.pop_back();
    }
    slot->first_address = next_address_;
    slot->lengths.clear();
    slot->failure = nullptr;
    slot->filled = false;
    std::uint64_t address = next_address_;
    while (slot->lengths.size() < BLOCKS_PER_PIECE) {
        if (address == file_size_) {
            headers_done_ = true;
            end_address_ = address;
            reached_file_end_ = true;
            break;
        }
        std::uint8_t header[HEADER_BYTES];
        const bool sound = address + HEADER_BYTES <= file_size_ && read_exactly(fd_, header, HEADER_BYTES, address) &&
                           is_bgzf_header(header);
        const std::uint32_t length = sound ? le_to_u16(header + 16) + 1 : 0;
        if (!sound || length < HEADER_BYTES + TRAILER_BYTES || address + length > file_size_) {
            headers_done_ = true;
            end_address_ = address;
            break;
        }
        slot->lengths.push_back(length);
        address += length;
    }
    next_address_ = address;
    if (slot->lengths.empty()) {
        spare_.push_back(std::move(slot));
        return false;
    }
    Slot& queued = *slot;
    in_flight_.push_back(std::move(slot));
    pool_->submit([this, &queued] {
        try {
            fill(queued);
        } catch (...) {
            // Such as no memory left: the reading thread stops with it.
            queued.failure = std::current_exception();
        }
        {
            std::lock_guard lock(mutex_);
            queued.filled = true;
        }
        filled_.notify_one();
    });
    return true;
}

void BgzfPieces::fill(Slot& slot) const {
    BgzfPiece& piece = slot.piece;
    piece.size = 0;
    piece.blocks.clear();
    std::size_t total = 0;
    for (const std::uint32_t length : slot.lengths) total += length;
    slot.compressed.resize(total);
    libdeflate_decompressor* decompressor = thread_decompressor();
    if (!decompressor || !read_exactly(fd_, slot.compressed.data(), total, slot.first_address)) return;

    // Sizes first, so that the data have room once, up to the first block
    // whose size cannot be right.
    std::size_t room = 0;
    std::size_t offset = 0;
    for (const std::uint32_t length : slot.lengths) {
        const std::uint32_t size = data_size(slot.compressed.data() + offset, length);
        if (size > MAX_BLOCK_DATA) break;
        room += size;
        offset += length;
    }
    if (room > piece.capacity) {
        piece.data = std::make_unique_for_overwrite<std::uint8_t[]>(room);
        piece.capacity = room;
    }

    std::uint64_t address = slot.first_address;
    std::size_t start = 0;
    offset = 0;
    for (const std::uint32_t length : slot.lengths) {
        const std::uint8_t* block = slot.compressed.data() + offset;
        const std::uint32_t size = data_size(block, length);
        if (start + size > room || !inflate_block(decompressor, block, length, address, piece.data.get() + start)) {
            break;
        }
        piece.blocks.push_back({address, start});
        start += size;
        offset += length;
        address += length;
    }
    piece.size = start;  // without the data of a block that failed
}

bool BgzfPieces::inflate_block(libdeflate_decompressor* decompressor, const std::uint8_t* block, std::uint32_t length,
                               std::uint64_t address, std::uint8_t* out) const {
    const std::uint32_t size = data_size(block, length);
    // An end-of-file marker with blocks after it: left to the reader that
    // reports odd files.
    if (size == 0 && address + length != file_size_) return false;
    std::size_t inflated = 0;
    return libdeflate_deflate_decompress(decompressor, block + HEADER_BYTES, length - HEADER_BYTES - TRAILER_BYTES, out,
                                         size, &inflated) == LIBDEFLATE_SUCCESS &&
           inflated == size && libdeflate_crc32(0, out, size) == le_to_u32(block + length - TRAILER_BYTES);
}

const BgzfPiece* BgzfPieces::next() {
    if (handed_out_) spare_.push_back(std::move(handed_out_));
    if (stopped_) return nullptr;
    const std::size_t most = PIECES_PER_WORKER * pool_->workers() + 2;
    while (in_flight_.size() < most && start_piece()) {
    }
    if (in_flight_.empty()) return nullptr;
    {
        std::unique_lock lock(mutex_);
        filled_.wait(lock, [this] { return in_flight_.front()->filled; });
    }
    handed_out_ = std::move(in_flight_.front());
    in_flight_.pop_front();
    Slot& slot = *handed_out_;
    if (slot.failure) std::rethrow_exception(slot.failure);
    // The blocks that checked out, from the first on.
    const std::size_t sound = slot.piece.blocks.size();
    if (sound < slot.lengths.size()) {
        // The piece ends at damage: what it has before is handed out, and
        // nothing after.
        std::uint64_t address = slot.first_address;
        for (std::size_t i = 0; i < sound; ++i) address += slot.lengths[i];
        stopped_ = true;
        end_address_ = address;
        reached_file_end_ = false;
    }
    return &slot.piece;
}

}  // namespace tessaly::bamstream
