#pragma once
// An optional value kept on the heap: an absent one costs a single null
// pointer in the owning record. Copies are deep, so records that hold one
// stay plain values. Meant for fields that are rarely present.

#include <memory>
#include <string>
#include <utility>

#include "util/debug_form.hpp"

namespace tessaly::util {

template <class T>
class HeapOptional {
public:
    HeapOptional() = default;
    HeapOptional(T value) : value_(std::make_unique<T>(std::move(value))) {}
    HeapOptional(const HeapOptional& other) : value_(other.value_ ? std::make_unique<T>(*other.value_) : nullptr) {}
    HeapOptional(HeapOptional&&) noexcept = default;
    HeapOptional& operator=(const HeapOptional& other) {
        if (this != &other) value_ = other.value_ ? std::make_unique<T>(*other.value_) : nullptr;
        return *this;
    }
    HeapOptional& operator=(HeapOptional&&) noexcept = default;
    ~HeapOptional() = default;

    [[nodiscard]] bool has_value() const noexcept { return value_ != nullptr; }
    explicit operator bool() const noexcept { return has_value(); }
    // Precondition: has_value().
    [[nodiscard]] const T& operator*() const noexcept { return *value_; }
    [[nodiscard]] T& operator*() noexcept { return *value_; }
    [[nodiscard]] const T* operator->() const noexcept { return value_.get(); }
    [[nodiscard]] T* operator->() noexcept { return value_.get(); }
    // The value, or nullptr when absent.
    [[nodiscard]] const T* get() const noexcept { return value_.get(); }

    T& emplace(T value) {
        value_ = std::make_unique<T>(std::move(value));
        return *value_;
    }
    void reset() noexcept { value_.reset(); }

    friend bool operator==(const HeapOptional& a, const HeapOptional& b) {
        if (!a.value_ || !b.value_) return !a.value_ && !b.value_;
        return *a.value_ == *b.value_;
    }

private:
    std::unique_ptr<T> value_;
};

// None / Some(value), like std::optional.
template <class T>
void debug_append(std::string& out, const HeapOptional<T>& value) {
    using util::debug_append;
    debug_append_maybe(out, static_cast<bool>(value), [&] { debug_append(out, *value); });
}

}  // namespace tessaly::util
