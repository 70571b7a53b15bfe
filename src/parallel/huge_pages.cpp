/*
 * Rounds a byte range inward to whole pages and passes it to the kernel as advice: whole 2 MiB
 * pages for huge-page backing, whole 4 KiB pages for early mapping. The early mapping is cut into
 * 2 MiB chunks that for_each_index spreads over the pool. HugePageBytes takes 2 MiB-aligned
 * memory, so its whole range can be advised, and then maps all of it at once.
 */
#include "parallel/huge_pages.hpp"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

#include "parallel/global_pool.hpp"

namespace tessaly::parallel {
namespace {
constexpr std::uintptr_t HUGE_PAGE = std::uintptr_t{2} << 20;
constexpr std::uintptr_t PAGE = 4096;
}  // namespace

void advise_huge_pages(const void* data, std::size_t bytes) {
    const auto start = reinterpret_cast<std::uintptr_t>(data);
    // Start is rounded up and end rounded down, so only whole huge pages are advised: 4 MiB at
    // 0x1000 gives begin 0x200000 and end 0x400000, which is one huge page.
    const std::uintptr_t begin = (start + HUGE_PAGE - 1) & ~(HUGE_PAGE - 1);
    const std::uintptr_t end = (start + bytes) & ~(HUGE_PAGE - 1);
    if (data == nullptr || begin >= end) return;
    // A refusal (no huge page support, an old kernel) leaves ordinary pages: nothing to report.
    (void)::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

void populate_in_parallel(const void* data, std::size_t bytes) {
    const auto start = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t begin = (start + PAGE - 1) & ~(PAGE - 1);
    const std::uintptr_t end = (start + bytes) & ~(PAGE - 1);
    if (data == nullptr || begin >= end) return;
    // Rounded up: 5 MiB of pages gives 3 chunks, and the last one is clipped to 1 MiB below.
    const std::size_t chunks = (end - begin + HUGE_PAGE - 1) / HUGE_PAGE;
    for_each_index(chunks, [begin, end](std::size_t chunk) {
        const std::uintptr_t from = begin + chunk * HUGE_PAGE;
        const std::uintptr_t to = std::min(end, from + HUGE_PAGE);
        // A kernel without MADV_POPULATE_WRITE refuses it; the pages are then mapped on first use.
        (void)::madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
    });
}

HugePageBytes::HugePageBytes(std::size_t size)
    : bytes_(static_cast<char*>(::operator new (size, std::align_val_t{HUGE_PAGE}))), size_(size) {
    advise_huge_pages(bytes_.get(), size);
    populate_in_parallel(bytes_.get(), size);
}

void HugePageBytes::grow(std::size_t size, std::size_t kept) {
    HugePageBytes larger(size);
    // `kept` must not exceed either size; the move then frees the old buffer through Free.
    std::memcpy(larger.data(), data(), kept);
    *this = std::move(larger);
}

void HugePageBytes::Free::operator()(char* bytes) const { ::operator delete (bytes, std::align_val_t{HUGE_PAGE}); }

}  // namespace tessaly::parallel
