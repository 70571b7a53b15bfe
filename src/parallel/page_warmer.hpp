#pragma once
// `PageWarmer`: maps memory ahead of need on processor time that nothing
// else wants. After the record batches a run allocates its breakpoint pairs
// and their sort in a few large lists at once, and mapping that fresh memory
// (the kernel clears every page first, and on some virtual machines the
// first touch of a page is far dearer still) held up every worker. A warmer
// thread at idle priority maps about as much while the batches are read, on
// a processor the batch phase leaves free now and then; released just before
// the large lists are made, those pages go back to the system cleared and
// ready, and its next allocations take them.
//
// Only a hint to the system: where the warmer cannot run at idle priority it
// maps nothing, and memory it did not map is mapped on first use as always.

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace tessaly::parallel {

class PageWarmer {
public:
    // Maps at most `limit` bytes in all.
    explicit PageWarmer(std::size_t limit);
    // A quarter of the memory the system has free when the warmer starts.
    PageWarmer();
    PageWarmer(const PageWarmer&) = delete;
    PageWarmer& operator=(const PageWarmer&) = delete;
    ~PageWarmer();

    // Asks for `bytes` more to be mapped. Any thread, any time; ignored once
    // the warmer is released.
    void expect(std::size_t bytes);

    // Stops mapping and unmaps all that was mapped; returns how many bytes
    // that was. Later calls return 0.
    std::size_t release();

private:
    void warm();
    void warm_until_released();
    void unmap_all();

    const std::size_t limit_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::size_t wanted_ = 0;                              // under `mutex_`
    bool stopping_ = false;                               // under `mutex_`
    std::vector<std::pair<char*, std::size_t>> regions_;  // the warmer thread's until it is joined
    std::size_t mapped_ = 0;                              // likewise
    std::optional<std::thread> thread_;
};

}  // namespace tessaly::parallel
