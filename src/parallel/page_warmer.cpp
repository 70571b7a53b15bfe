#include "parallel/page_warmer.hpp"

#include <pthread.h>
#include <sched.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <new>
#include <system_error>

namespace tessaly::parallel {
namespace {

constexpr std::size_t HUGE_PAGE = std::size_t{2} << 20;
constexpr std::size_t PAGE = 4096;
// Mapped a region at a time, touched a huge page at a time: the thread looks
// for a stop between two huge pages.
constexpr std::size_t REGION = 32 * HUGE_PAGE;

std::size_t quarter_of_free_memory() {
    const long pages = ::sysconf(_SC_AVPHYS_PAGES);
    const long page_size = ::sysconf(_SC_PAGESIZE);
    if (pages <= 0 || page_size <= 0) return 0;
    return static_cast<std::size_t>(pages) / 4 * static_cast<std::size_t>(page_size);
}

// Below every other thread of the system: the warmer must never take a
// processor that real work could use.
bool lower_to_idle_priority() {
    sched_param param{};
    param.sched_priority = 0;
    return ::pthread_setschedparam(::pthread_self(), SCHED_IDLE, &param) == 0;
}

// Writes one byte per page, so the kernel maps and clears each of them now.
void touch(char* from, std::size_t bytes) {
    for (std::size_t offset = 0; offset < bytes; offset += PAGE) static_cast<volatile char*>(from)[offset] = 0;
}

}  // namespace

PageWarmer::PageWarmer(std::size_t limit) : limit_(limit) {
    if (limit_ < HUGE_PAGE) return;
    try {
        thread_.emplace([this] { warm(); });
    } catch (const std::system_error&) {
        // No thread, no warming: the memory is mapped on first use instead.
    }
}

PageWarmer::PageWarmer() : PageWarmer(quarter_of_free_memory()) {}

PageWarmer::~PageWarmer() { (void)release(); }

void PageWarmer::expect(std::size_t bytes) {
    {
        std::lock_guard lock(mutex_);
        if (stopping_) return;
        wanted_ = std::min(limit_, wanted_ + std::min(bytes, limit_));
    }
    wake_.notify_one();
}

std::size_t PageWarmer::release() {
    {
        std::lock_guard lock(mutex_);
        if (stopping_) return 0;
        stopping_ = true;
    }
    wake_.notify_one();
    if (thread_) thread_->join();
    thread_.reset();
    const std::size_t mapped = mapped_;
    unmap_all();
    return mapped;
}

void PageWarmer::warm() {
    if (!lower_to_idle_priority()) return;
    try {
        warm_until_released();
    } catch (const std::bad_alloc&) {
        // No room to note a region: what is mapped so far is all the help.
    }
}

void PageWarmer::warm_until_released() {
    char* region = nullptr;
    std::size_t region_used = REGION;
    while (true) {
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [&] { return stopping_ || mapped_ + HUGE_PAGE <= wanted_; });
            if (stopping_) return;
        }
        if (region_used == REGION) {
            void* fresh = ::mmap(nullptr, REGION, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (fresh == MAP_FAILED) return;
            region = static_cast<char*>(fresh);
            (void)::madvise(region, REGION, MADV_HUGEPAGE);
            regions_.emplace_back(region, REGION);
            region_used = 0;
        }
        touch(region + region_used, HUGE_PAGE);
        region_used += HUGE_PAGE;
        mapped_ += HUGE_PAGE;
    }
}

void PageWarmer::unmap_all() {
    for (const auto& [region, bytes] : regions_) (void)::munmap(region, bytes);
    regions_.clear();
    mapped_ = 0;
}

}  // namespace tessaly::parallel
