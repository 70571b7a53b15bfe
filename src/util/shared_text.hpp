#pragma once
// Immutable texts shared by reference count. An annotation holds millions of
// records but only a few thousand distinct reference names, gene ids and
// feature names: records that name the same one share a single copy, so a
// record stays small and copying one costs a pointer and a counter, not an
// allocation. The counter is atomic: the annotation is read from many
// threads at once.

#include <array>
#include <atomic>
#include <compare>
#include <concepts>
#include <cstddef>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>

#include <fmt/format.h>

namespace tessaly::util {

class SharedText {
public:
    // The empty text; holds no memory.
    SharedText() noexcept = default;
    // A new copy of `text` (none for an empty one).
    SharedText(std::string_view text);  // NOLINT: texts convert implicitly, like std::string
    SharedText(const std::string& text) : SharedText(std::string_view(text)) {}
    SharedText(const char* text) : SharedText(std::string_view(text)) {}

    SharedText(const SharedText& other) noexcept : entry_(other.entry_) { retain(); }
    SharedText(SharedText&& other) noexcept : entry_(std::exchange(other.entry_, nullptr)) {}
    SharedText& operator=(const SharedText& other) noexcept {
        SharedText copy(other);
        swap(copy);
        return *this;
    }
    SharedText& operator=(SharedText&& other) noexcept {
        SharedText taken(std::move(other));
        swap(taken);
        return *this;
    }
    ~SharedText() { release(); }

    void swap(SharedText& other) noexcept { std::swap(entry_, other.entry_); }

    [[nodiscard]] std::string_view view() const noexcept {
        return entry_ ? std::string_view(entry_->chars(), entry_->size) : std::string_view();
    }
    operator std::string_view() const noexcept { return view(); }  // NOLINT: reads like a string
    [[nodiscard]] const char* data() const noexcept { return view().data(); }
    [[nodiscard]] std::size_t size() const noexcept { return entry_ ? entry_->size : 0; }
    [[nodiscard]] bool empty() const noexcept { return entry_ == nullptr; }
    [[nodiscard]] int compare(std::string_view other) const noexcept { return view().compare(other); }
    [[nodiscard]] int compare(const SharedText& other) const noexcept {
        return entry_ == other.entry_ ? 0 : view().compare(other.view());
    }
    // True when both hold the very same copy: equal without comparing bytes.
    [[nodiscard]] bool same_copy(const SharedText& other) const noexcept { return entry_ == other.entry_; }

    friend bool operator==(const SharedText& a, const SharedText& b) noexcept {
        return a.entry_ == b.entry_ || a.view() == b.view();
    }
    friend std::strong_ordering operator<=>(const SharedText& a, const SharedText& b) noexcept {
        if (a.entry_ == b.entry_) return std::strong_ordering::equal;
        return a.view() <=> b.view();
    }
    // Against any other text (std::string, std::string_view, a literal):
    // a template, so that it is picked without making a SharedText first.
    template <class Text>
    requires(std::convertible_to<const Text&, std::string_view> && !std::same_as<Text, SharedText>) friend bool
    operator==(const SharedText& a, const Text& b) noexcept {
        return a.view() == std::string_view(b);
    }
    template <class Text>
    requires(std::convertible_to<const Text&, std::string_view> &&
             !std::same_as<Text, SharedText>) friend std::strong_ordering
    operator<=>(const SharedText& a, const Text& b) noexcept {
        return a.view() <=> std::string_view(b);
    }

private:
    struct Entry {
        std::atomic<std::uint32_t> references;
        std::uint32_t size;
        [[nodiscard]] const char* chars() const noexcept { return reinterpret_cast<const char*>(this + 1); }
    };

    void retain() const noexcept {
        if (entry_) entry_->references.fetch_add(1, std::memory_order_relaxed);
    }
    void release() noexcept {
        if (entry_ != nullptr) release_entry();
    }
    void release_entry() noexcept;

    Entry* entry_ = nullptr;
};

inline std::ostream& operator<<(std::ostream& out, const SharedText& text) { return out << text.view(); }

// The text in double quotes, as std::string's debug form.
void debug_append(std::string& out, const SharedText& text);

// Hands out shared copies of texts that repeat from one record to the next:
// when a text equals one of the last few distinct ones asked for, that copy
// is shared instead of a new one made. Records of one gene come together in
// annotation files, and a field alternates between few values ("exon",
// "UTR"), so this shares almost every repeated text at the cost of a few
// comparisons.
class RecentText {
public:
    const SharedText& get(std::string_view text) {
        // Mostly the text is the one asked for last.
        if (recent_[last_].view() == text) return recent_[last_];
        for (std::size_t i = 0; i < recent_.size(); ++i)
            if (recent_[i].view() == text) return recent_[last_ = i];
        next_ = (next_ + 1) % recent_.size();
        recent_[next_] = SharedText(text);
        return recent_[last_ = next_];
    }

private:
    std::array<SharedText, 4> recent_;
    std::size_t next_ = 0;
    std::size_t last_ = 0;  // the one handed out last
};

}  // namespace tessaly::util

template <>
struct fmt::formatter<tessaly::util::SharedText> : fmt::formatter<std::string_view> {
    template <class Context>
    auto format(const tessaly::util::SharedText& text, Context& context) const {
        return fmt::formatter<std::string_view>::format(text.view(), context);
    }
};

template <>
struct std::hash<tessaly::util::SharedText> {
    std::size_t operator()(const tessaly::util::SharedText& text) const noexcept {
        return std::hash<std::string_view>{}(text.view());
    }
};
