#pragma once
// `PairRefs`: breakpoint pairs held by pointer, read like a list of pairs.
// Grouping hands pairs around this way rather than copying them: a pair is a
// few hundred bytes and a run can have millions. The list the pointers point
// into (the run's sorted pairs) must outlive every `PairRefs` made from it.

#include <algorithm>
#include <compare>
#include <cstddef>
#include <iterator>
#include <span>
#include <string>
#include <vector>

#include "types/breakpoint.hpp"
#include "util/debug_form.hpp"

namespace tessaly::types {

class PairRefs {
public:
    // Walks the pointers, yielding the pairs.
    class Iterator {
    public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = BreakpointPair;
        using difference_type = std::ptrdiff_t;
        using pointer = const BreakpointPair*;
        using reference = const BreakpointPair&;

        Iterator() = default;
        explicit Iterator(const BreakpointPair* const* at) : at_(at) {}

        reference operator*() const { return **at_; }
        pointer operator->() const { return *at_; }
        reference operator[](difference_type n) const { return *at_[n]; }
        Iterator& operator++() {
            ++at_;
            return *this;
        }
        Iterator operator++(int) {
            Iterator was = *this;
            ++at_;
            return was;
        }
        Iterator& operator--() {
            --at_;
            return *this;
        }
        Iterator operator--(int) {
            Iterator was = *this;
            --at_;
            return was;
        }
        Iterator& operator+=(difference_type n) {
            at_ += n;
            return *this;
        }
        Iterator& operator-=(difference_type n) {
            at_ -= n;
            return *this;
        }
        friend Iterator operator+(Iterator it, difference_type n) { return it += n; }
        friend Iterator operator+(difference_type n, Iterator it) { return it += n; }
        friend Iterator operator-(Iterator it, difference_type n) { return it -= n; }
        friend difference_type operator-(Iterator a, Iterator b) { return a.at_ - b.at_; }
        friend bool operator==(Iterator a, Iterator b) { return a.at_ == b.at_; }
        friend auto operator<=>(Iterator a, Iterator b) { return a.at_ <=> b.at_; }

    private:
        const BreakpointPair* const* at_ = nullptr;
    };

    PairRefs() = default;
    explicit PairRefs(std::vector<const BreakpointPair*> refs) : refs_(std::move(refs)) {}

    // Points at every pair of `pairs`, in order.
    [[nodiscard]] static PairRefs to(std::span<const BreakpointPair> pairs) {
        PairRefs refs;
        refs.refs_.reserve(pairs.size());
        for (const BreakpointPair& pair : pairs) refs.refs_.push_back(&pair);
        return refs;
    }

    [[nodiscard]] std::size_t size() const { return refs_.size(); }
    [[nodiscard]] bool empty() const { return refs_.empty(); }
    [[nodiscard]] const BreakpointPair& operator[](std::size_t i) const { return *refs_[i]; }
    [[nodiscard]] const BreakpointPair& front() const { return *refs_.front(); }
    [[nodiscard]] const BreakpointPair& back() const { return *refs_.back(); }
    [[nodiscard]] Iterator begin() const { return Iterator(refs_.data()); }
    [[nodiscard]] Iterator end() const { return Iterator(refs_.data() + refs_.size()); }

    // Takes a pointer, not a reference, so that a temporary cannot slip in.
    void push_back(const BreakpointPair* pair) { refs_.push_back(pair); }
    void reserve(std::size_t count) { refs_.reserve(count); }
    // Adds the pointers of `more` after these.
    void append(const PairRefs& more) { refs_.insert(refs_.end(), more.refs_.begin(), more.refs_.end()); }

    // The pointers themselves, for code that reorders or takes out pairs.
    [[nodiscard]] std::vector<const BreakpointPair*>& refs() { return refs_; }
    [[nodiscard]] const std::vector<const BreakpointPair*>& refs() const { return refs_; }

    // Equal when they hold equal pairs in the same order.
    friend bool operator==(const PairRefs& a, const PairRefs& b) {
        return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
    }

private:
    std::vector<const BreakpointPair*> refs_;
};

// "[...]", the pairs' own debug forms, as for a list of pairs.
inline void debug_append(std::string& out, const PairRefs& pairs) { util::debug_append_items(out, pairs); }

}  // namespace tessaly::types
