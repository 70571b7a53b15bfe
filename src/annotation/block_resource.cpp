/*
 * Hands out pieces of one preallocated block with an atomic bump pointer and never frees them.
 * `reserve` allocates the block, advises huge pages for it and populates it in parallel, so later
 * allocations only advance a counter. Requests that are over-aligned, too large or past the end of
 * the block go to the heap, and `do_deallocate` frees only those heap pieces.
 */
#include "annotation/block_resource.hpp"

#include <cstdint>
#include <functional>

#include "parallel/huge_pages.hpp"

namespace tessaly::annotation::detail {
namespace {
// Every piece starts at a multiple of this: enough for any type.
constexpr std::size_t PIECE_ALIGNMENT = alignof(std::max_align_t);
}  // namespace

void BlockResource::reserve(std::size_t bytes) {
    block_ = std::make_unique_for_overwrite<std::byte[]>(bytes);
    size_ = bytes;
    parallel::advise_huge_pages(block_.get(), bytes);
    parallel::populate_in_parallel(block_.get(), bytes);
}

void* BlockResource::do_allocate(std::size_t bytes, std::size_t alignment) {
    // Rounds up to a multiple of the piece alignment: 40 bytes with a 16-byte alignment becomes
    // 48, so the next piece starts aligned too.
    const std::size_t rounded = (bytes + PIECE_ALIGNMENT - 1) / PIECE_ALIGNMENT * PIECE_ALIGNMENT;
    // Checking `rounded <= size_` first keeps `size_ - rounded` below from wrapping around.
    if (alignment <= PIECE_ALIGNMENT && rounded <= size_) {
        // Threads that add at the same time still get distinct pieces. A failed add still moves
        // `used_`, so later requests also fall back to the heap.
        const std::size_t at = used_.fetch_add(rounded, std::memory_order_relaxed);
        if (at <= size_ - rounded) return block_.get() + at;
    }
    return std::pmr::new_delete_resource()->allocate(bytes, alignment);
}

void BlockResource::do_deallocate(void* memory, std::size_t bytes, std::size_t alignment) {
    const auto* piece = static_cast<const std::byte*>(memory);
    const bool in_block =
        block_ != nullptr && std::less_equal<>()(block_.get(), piece) && std::less<>()(piece, block_.get() + size_);
    if (!in_block) std::pmr::new_delete_resource()->deallocate(memory, bytes, alignment);
}

}  // namespace tessaly::annotation::detail
