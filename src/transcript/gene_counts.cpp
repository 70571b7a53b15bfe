/*
 * Keeps gene counts in two stores. Novel exon numbers that `fits_list` admits are counted by index
 * in `novel_`, and every other id in the text map. `find`, `at` and `sorted` combine both stores,
 * summing an id present in each, and all sums wrap at 32 bits.
 */
#include "transcript/gene_counts.hpp"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "transcript/gene_label.hpp"
#include "util/debug_form.hpp"

namespace tessaly::transcript {
namespace {

// How far the list may grow at once beyond doubling.
constexpr std::size_t LIST_GROWTH = std::size_t{1} << 16;

// Adds in unsigned 32-bit arithmetic and reads the result as signed, so overflow wraps: 2^31 - 1
// plus 1 gives -2^31.
std::int32_t wrapping_sum(std::int64_t a, std::int64_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

}  // namespace

GeneCounts::GeneCounts(std::initializer_list<std::pair<std::string_view, std::int32_t>> counts) {
    for (const auto& [id, count] : counts) add(id, count);
}

bool GeneCounts::fits_list(std::size_t number) const {
    // An empty list admits numbers below 65536, and a list of 1000 slots admits numbers below
    // 67536. An id that reads as novel exon 10^9 goes to the map instead.
    return number < novel_.size() || number < 2 * novel_.size() + LIST_GROWTH;
}

void GeneCounts::add_to_list(std::uint64_t number, std::int32_t count) {
    // Growing to at least double the size keeps the cost of rising numbers amortised; new slots
    // start ABSENT.
    if (number >= novel_.size()) novel_.resize(std::max<std::size_t>(number + 1, 2 * novel_.size()), ABSENT);
    std::int64_t& entry = novel_[number];
    if (entry == ABSENT) {
        entry = 0;
        ++novel_entered_;
    }
    // Stored in unsigned 32-bit form so a count never equals ABSENT (-1): a count of -1 added to 0
    // is kept as 4294967295 and read back as -1.
    entry = static_cast<std::uint32_t>(wrapping_sum(entry, count));
}

void GeneCounts::add_novel_exon(std::uint64_t number, std::int32_t count) {
    if (fits_list(number))
        add_to_list(number, count);
    else
        add(novel_exon_label(number), count);
}

void GeneCounts::add(std::string_view id, std::int32_t count) {
    const auto number = novel_exon_number(id);
    if (number && fits_list(*number)) {
        add_to_list(*number, count);
        return;
    }
    if (const auto found = by_text_.find(id); found != by_text_.end()) {
        found->second = wrapping_sum(found->second, count);
    } else {
        by_text_.emplace(id, count);
        // Set once a novel-looking id lands in the map. Its number may fit the list later, so
        // `find` must still search the map.
        novel_numbers_in_map_ = novel_numbers_in_map_ || number.has_value();
    }
}

std::optional<std::int32_t> GeneCounts::find(std::string_view id) const {
    std::optional<std::int32_t> count;
    const auto number = novel_exon_number(id);
    // Most ids a run looks up are novel exons': the map is searched for
    // them only when it holds such ids at all.
    if (!number || novel_numbers_in_map_) {
        if (const auto found = by_text_.find(id); found != by_text_.end()) count = found->second;
    }
    if (number && *number < novel_.size() && novel_[*number] != ABSENT) {
        // A count held in both stores is summed; a list-only count is turned back into a signed
        // value by adding it to 0.
        count = wrapping_sum(count.value_or(0), novel_[*number]);
    }
    return count;
}

std::int32_t GeneCounts::at(std::string_view id) const {
    const auto count = find(id);
    if (!count) throw std::out_of_range("no count for gene id " + util::debug_string(id));
    return *count;
}

std::vector<std::pair<std::string, std::int32_t>> GeneCounts::sorted() const {
    std::vector<std::pair<std::string, std::int32_t>> entries(by_text_.begin(), by_text_.end());
    for (std::size_t number = 0; number < novel_.size(); ++number) {
        if (novel_[number] != ABSENT) entries.emplace_back(novel_exon_label(number), wrapping_sum(0, novel_[number]));
    }
    std::sort(entries.begin(), entries.end());
    // An id counted both ways has the sum of both.
    std::vector<std::pair<std::string, std::int32_t>> merged;
    for (auto& entry : entries) {
        if (!merged.empty() && merged.back().first == entry.first) {
            merged.back().second = wrapping_sum(merged.back().second, entry.second);
        } else {
            merged.push_back(std::move(entry));
        }
    }
    return merged;
}

}  // namespace tessaly::transcript
