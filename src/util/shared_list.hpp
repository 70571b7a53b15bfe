#pragma once
// An immutable list shared by reference count, read like an
// std::optional<std::vector<T>>: absent or present, and `*` / `->` give its
// items (a span). A list can be a slice of a larger one and share its
// buffer: the evidence lists of all breakpoint pairs of one read are slices
// of the read's one list per kind, so making or copying a pair allocates
// nothing. Nothing changes a list once made; a new value is assigned whole.

#include <algorithm>
#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "util/debug_form.hpp"

namespace tessaly::util {

template <class T>
class SharedList {
public:
    using Items = std::span<const T>;

    // The absent list.
    SharedList() noexcept = default;
    SharedList(std::nullopt_t) noexcept {}  // NOLINT: reads like std::optional
    // A new copy of `items`, present even when empty.
    SharedList(Items items) {  // NOLINT: lists convert implicitly, like std::optional
        // One element at least, so that an empty list still has an owner
        // and reads as present.
        auto buffer = std::make_shared<T[]>(std::max<std::size_t>(items.size(), 1));
        std::copy(items.begin(), items.end(), buffer.get());
        items_ = Items(buffer.get(), items.size());
        owner_ = std::move(buffer);
    }
    SharedList(const std::vector<T>& items) : SharedList(Items(items)) {}  // NOLINT
    SharedList(const std::optional<std::vector<T>>& items) {               // NOLINT
        if (items) *this = SharedList(Items(*items));
    }

    SharedList& operator=(std::nullopt_t) noexcept {
        reset();
        return *this;
    }
    void reset() noexcept {
        owner_.reset();
        items_ = {};
    }

    // The `count` items from `first` on, sharing this list's buffer; absent
    // when this list is.
    [[nodiscard]] SharedList slice(std::size_t first, std::size_t count) const {
        SharedList part;
        if (owner_) {
            part.owner_ = owner_;
            part.items_ = items_.subspan(first, count);
        }
        return part;
    }

    [[nodiscard]] bool has_value() const noexcept { return owner_ != nullptr; }
    explicit operator bool() const noexcept { return has_value(); }
    [[nodiscard]] const Items& operator*() const noexcept { return items_; }
    [[nodiscard]] const Items* operator->() const noexcept { return &items_; }

    // Equal when both are absent, or both present with equal items.
    friend bool operator==(const SharedList& a, const SharedList& b) {
        if (a.has_value() != b.has_value()) return false;
        return std::equal(a.items_.begin(), a.items_.end(), b.items_.begin(), b.items_.end());
    }
    friend bool operator==(const SharedList& a, const std::vector<T>& b) {
        return a.has_value() && std::equal(a.items_.begin(), a.items_.end(), b.begin(), b.end());
    }

private:
    std::shared_ptr<const T[]> owner_;
    Items items_;
};

// Some([1, 2]) or None, as the optional list it stands for.
template <class T>
void debug_append(std::string& out, const SharedList<T>& list) {
    debug_append_maybe(out, list.has_value(), [&] { debug_append_items(out, *list); });
}

}  // namespace tessaly::util
