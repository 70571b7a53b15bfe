#pragma once
// An immutable list shared by reference count, read like an
// std::optional<std::vector<T>>: absent or present, and `*` / `->` give its
// items (a span). A list can be a slice of a larger one and share its
// buffer: the evidence lists of all breakpoint pairs of one read are slices
// of the read's one list per kind, so making or copying a pair allocates
// nothing. Nothing changes a list once made; a new value is assigned whole.

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "util/debug_form.hpp"

namespace tessaly::util {

template <class T>
class SharedList {
    static_assert(std::is_trivially_copyable_v<T> && alignof(T) <= alignof(std::uint32_t),
                  "items are copied as bytes behind a 32-bit reference count");

public:
    using Items = std::span<const T>;

    // The absent list.
    SharedList() noexcept = default;
    SharedList(std::nullopt_t) noexcept {}  // NOLINT: reads like std::optional
    // A new copy of `items`, present even when empty.
    SharedList(Items items)
        : buffer_(Buffer::make(items)), count_(static_cast<std::uint32_t>(items.size())) {}  // NOLINT
    SharedList(const std::vector<T>& items) : SharedList(Items(items)) {}                    // NOLINT
    SharedList(const std::optional<std::vector<T>>& items) {                                 // NOLINT
        if (items) *this = SharedList(Items(*items));
    }

    SharedList(const SharedList& other) noexcept : buffer_(other.buffer_), first_(other.first_), count_(other.count_) {
        if (buffer_) buffer_->references.fetch_add(1, std::memory_order_relaxed);
    }
    SharedList(SharedList&& other) noexcept
        : buffer_(std::exchange(other.buffer_, nullptr)),
          first_(std::exchange(other.first_, 0)),
          count_(std::exchange(other.count_, 0)) {}
    SharedList& operator=(const SharedList& other) noexcept {
        SharedList copy(other);
        swap(copy);
        return *this;
    }
    SharedList& operator=(SharedList&& other) noexcept {
        SharedList taken(std::move(other));
        swap(taken);
        return *this;
    }
    SharedList& operator=(std::nullopt_t) noexcept {
        reset();
        return *this;
    }
    ~SharedList() { reset(); }

    void swap(SharedList& other) noexcept {
        std::swap(buffer_, other.buffer_);
        std::swap(first_, other.first_);
        std::swap(count_, other.count_);
    }
    void reset() noexcept {
        // The last owner frees; acquire so that it sees every other owner's use done.
        if (buffer_ != nullptr && buffer_->references.fetch_sub(1, std::memory_order_acq_rel) == 1) {
            buffer_->~Buffer();
            ::operator delete(buffer_);
        }
        buffer_ = nullptr;
        first_ = count_ = 0;
    }

    // The `count` items from `first` on, sharing this list's buffer; absent
    // when this list is.
    [[nodiscard]] SharedList slice(std::size_t first, std::size_t count) const {
        SharedList part;
        if (buffer_) {
            part = *this;
            part.first_ = static_cast<std::uint32_t>(first_ + first);
            part.count_ = static_cast<std::uint32_t>(count);
        }
        return part;
    }

    [[nodiscard]] bool has_value() const noexcept { return buffer_ != nullptr; }
    explicit operator bool() const noexcept { return has_value(); }
    [[nodiscard]] Items items() const noexcept { return buffer_ ? Items(buffer_->items() + first_, count_) : Items(); }
    [[nodiscard]] Items operator*() const noexcept { return items(); }
    // `list->size()` and the like, on the items.
    struct Arrow {
        Items items;
        const Items* operator->() const noexcept { return &items; }
    };
    [[nodiscard]] Arrow operator->() const noexcept { return {items()}; }

    // Equal when both are absent, or both present with equal items.
    friend bool operator==(const SharedList& a, const SharedList& b) {
        if (a.has_value() != b.has_value()) return false;
        return std::ranges::equal(a.items(), b.items());
    }
    friend bool operator==(const SharedList& a, const std::vector<T>& b) {
        return a.has_value() && std::ranges::equal(a.items(), b);
    }

private:
    // The reference count, then the items. Pairs hold four lists each, so a
    // list is one pointer and a 32-bit slice, not a shared_ptr and a span.
    struct Buffer {
        std::atomic<std::uint32_t> references;
        [[nodiscard]] const T* items() const noexcept { return reinterpret_cast<const T*>(this + 1); }

        static Buffer* make(Items items) {
            if (items.size() > std::numeric_limits<std::uint32_t>::max())
                throw std::length_error("list too long to share");
            void* memory = ::operator new(sizeof(Buffer) + items.size_bytes());
            auto* buffer = new (memory) Buffer{{1}};
            if (!items.empty()) std::memcpy(static_cast<void*>(buffer + 1), items.data(), items.size_bytes());
            return buffer;
        }
    };

    Buffer* buffer_ = nullptr;
    std::uint32_t first_ = 0;
    std::uint32_t count_ = 0;
};

// Some([1, 2]) or None, as the optional list it stands for.
template <class T>
void debug_append(std::string& out, const SharedList<T>& list) {
    debug_append_maybe(out, list.has_value(), [&] { debug_append_items(out, *list); });
}

}  // namespace tessaly::util
