#pragma once
// Memory for the gene lists of a loaded annotation: one block, on few and
// large (huge) pages, handed out in pieces to lists that the pool fills at the
// same time. The lists are created before their sizes are known and filled
// once they are, so the block is reserved after the resource is made.

#include <atomic>
#include <cstddef>
#include <memory>
#include <memory_resource>

namespace tessaly::annotation::detail {

class BlockResource final : public std::pmr::memory_resource {
public:
    // Reserves and maps the block; call once, before the first allocation.
    void reserve(std::size_t bytes);

private:
    // Pieces are taken from the block by one atomic addition, so any thread
    // may allocate; what does not fit in the block comes from the heap.
    void* do_allocate(std::size_t bytes, std::size_t alignment) override;
    // Pieces of the block are never given back: the lists are filled once.
    void do_deallocate(void* memory, std::size_t bytes, std::size_t alignment) override;
    [[nodiscard]] bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override {
        return this == &other;
    }

    std::unique_ptr<std::byte[]> block_;
    std::size_t size_ = 0;
    std::atomic<std::size_t> used_{0};
};

}  // namespace tessaly::annotation::detail
