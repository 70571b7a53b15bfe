#pragma once
// Large arrays (annotation records, breakpoint pairs) are filled once, page after page. On some
// virtual machines the first touch of every 4 KiB page is expensive enough to
// dominate loading; backing such an array with transparent huge pages makes
// those touches 512 times fewer.

#include <cstddef>
#include <memory>
#include <span>
#include <vector>

namespace tessaly::parallel {

// Asks the kernel to back the whole 2 MiB pages inside `bytes` at `data` with
// huge pages when they are first touched. Only advice: where the system has
// no transparent huge pages nothing changes.
void advise_huge_pages(const void* data, std::size_t bytes);

// Maps the memory of the whole pages inside `bytes` at `data` ahead of its
// first use, split over the threads of the parallel pool: zeroing fresh
// pages is the kernel's work, and otherwise falls on the one thread that
// fills the memory. Only advice: where the kernel cannot, nothing changes.
void populate_in_parallel(const void* data, std::size_t bytes);

// The same for the reserved room of a vector; call it right after `reserve`,
// before the room is filled.
template <class T>
void advise_huge_pages(const std::vector<T>& items) {
    advise_huge_pages(items.data(), items.capacity() * sizeof(T));
}

// Advises huge pages for the reserved room of a vector and maps all of it.
template <class T>
void prepare_room(const std::vector<T>& items) {
    advise_huge_pages(items);
    populate_in_parallel(items.data() + items.size(), (items.capacity() - items.size()) * sizeof(T));
}

// A list of `count` default-made items on pages that the pool mapped first:
// made on one thread, a large fresh list spends most of its time mapping.
template <class T>
[[nodiscard]] std::vector<T> mapped_list(std::size_t count) {
    std::vector<T> items;
    items.reserve(count);
    prepare_room(items);
    items.resize(count);
    return items;
}

// Bytes on huge pages, mapped when made: a buffer that reads fill whole,
// again and again. Its content is not initialised.
class HugePageBytes {
public:
    explicit HugePageBytes(std::size_t size);

    [[nodiscard]] char* data() const { return bytes_.get(); }
    [[nodiscard]] std::size_t size() const { return size_; }
    [[nodiscard]] std::span<char> span() const { return {bytes_.get(), size_}; }
    // Grows the buffer to `size` bytes, keeping its first `kept` bytes.
    void grow(std::size_t size, std::size_t kept);

private:
    struct Free {
        void operator()(char* bytes) const;
    };
    std::unique_ptr<char[], Free> bytes_;
    std::size_t size_ = 0;
};

}  // namespace tessaly::parallel
