#pragma once
// A small map from annotation id to a summed Jaccard index, kept in the order
// in which ids first arrive. The ids of one transcript are few, so a linear
// search beats hashing, and the fixed order makes tie-breaks repeatable.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "util/debug_form.hpp"

namespace tessaly::transcript::detail {

class IdSums {
public:
    using Entry = std::pair<std::string_view, float>;

    // Adds `value` to the sum of `id` (a new id starts at 0.0).
    void add(std::string_view id, float value) {
        for (auto& [known, sum] : entries_) {
            // Hits of one gene may share the text of their id: then the
            // bytes need no comparing.
            if ((known.data() == id.data() && known.size() == id.size()) || known == id) {
                sum += value;
                return;
            }
        }
        entries_.emplace_back(id, 0.0f + value);
    }

    void clear() { entries_.clear(); }
    [[nodiscard]] bool empty() const { return entries_.empty(); }
    [[nodiscard]] const std::vector<Entry>& entries() const { return entries_; }

    // The entry with the largest sum: a later entry takes over unless the
    // current choice's sum is greater. Precondition: !empty().
    [[nodiscard]] const Entry& largest() const {
        const Entry* choice = &entries_.front();
        for (const Entry& e : entries_) {
            if (!(choice->second > e.second)) choice = &e;
        }
        return *choice;
    }

    // {"id": 1.0, ...}
    void debug_append_to(std::string& out) const {
        out += '{';
        for (std::size_t i = 0; i < entries_.size(); ++i) {
            if (i > 0) out += ", ";
            util::debug_append(out, entries_[i].first);
            out += ": ";
            util::debug_append(out, entries_[i].second);
        }
        out += '}';
    }

private:
    std::vector<Entry> entries_;
};

}  // namespace tessaly::transcript::detail
