#include "annotation/huge_pages.hpp"

#include <sys/mman.h>

#include <cstdint>

namespace tessaly::annotation::detail {
namespace {
constexpr std::uintptr_t HUGE_PAGE = std::uintptr_t{2} << 20;
}  // namespace

void advise_huge_pages(const void* data, std::size_t bytes) {
    const auto start = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t begin = (start + HUGE_PAGE - 1) & ~(HUGE_PAGE - 1);
    const std::uintptr_t end = (start + bytes) & ~(HUGE_PAGE - 1);
    if (data == nullptr || begin >= end) return;
    // A refusal (no huge page support, an old kernel) leaves ordinary pages: nothing to report.
    (void)::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

}  // namespace tessaly::annotation::detail
