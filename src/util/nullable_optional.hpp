#pragma once
// An optional value kept in the value's own empty state, so that it takes no
// more room than the value: for fields of records held by the million. `T`
// has a default-made state that is never a value of its own, told by
// `is_null()`; every other way of making a `T` gives a value. It reads like
// std::optional.

#include <concepts>
#include <optional>
#include <utility>

namespace tessaly::util {

template <class T>
class NullableOptional {
public:
    NullableOptional() = default;
    NullableOptional(std::nullopt_t) {}                      // NOLINT: like std::optional
    NullableOptional(T value) : value_(std::move(value)) {}  // NOLINT
    // Anything a T is made from (a list of codes, say) makes a present value.
    template <class U>
    requires(std::constructible_from<T, U&&> && !std::same_as<std::remove_cvref_t<U>, T> &&
             !std::same_as<std::remove_cvref_t<U>, NullableOptional> &&
             !std::same_as<std::remove_cvref_t<U>, std::nullopt_t>) NullableOptional(U&& value)
        : value_(T(std::forward<U>(value))) {}  // NOLINT
    template <class U>
    requires std::constructible_from<T, const U&> NullableOptional(const std::optional<U>& value) {  // NOLINT
        if (value) value_ = T(*value);
    }

    [[nodiscard]] bool has_value() const noexcept { return !value_.is_null(); }
    explicit operator bool() const noexcept { return has_value(); }
    // Precondition: has_value().
    [[nodiscard]] const T& operator*() const noexcept { return value_; }
    [[nodiscard]] const T* operator->() const noexcept { return &value_; }
    [[nodiscard]] const T& value() const {
        if (!has_value()) throw std::bad_optional_access();
        return value_;
    }
    void reset() noexcept { value_ = T(); }
    // The same as a std::optional (for its debug form, None / Some(value)).
    [[nodiscard]] std::optional<T> to_optional() const {
        if (!has_value()) return std::nullopt;
        return value_;
    }

    friend bool operator==(const NullableOptional& a, const NullableOptional& b) { return a.value_ == b.value_; }
    friend bool operator==(const NullableOptional& a, std::nullopt_t) { return !a.has_value(); }
    template <class U>
    requires(std::constructible_from<T, const U&> && !std::same_as<U, NullableOptional>) friend bool operator==(
        const NullableOptional& a, const U& b) {
        return a.has_value() && a.value_ == T(b);
    }

private:
    T value_;
};

}  // namespace tessaly::util
