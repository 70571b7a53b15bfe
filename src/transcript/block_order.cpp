/*
 * Orders a transcript's blocks by read position, then reference, strand and gene label; sorts a
 * block list into that order; and cuts the sorted list into runs that share reference and strand.
 * block_order is the one definition of the order, and group_by_reference expects its input already
 * sorted by it.
 */
#include "transcript/block_order.hpp"

#include <algorithm>

namespace tessaly::transcript {

std::strong_ordering block_order(const types::Interval& a, const types::Interval& b) {
    if (auto c = a.qstart <=> b.qstart; c != 0) return c;
    if (auto c = a.qend <=> b.qend; c != 0) return c;
    if (auto c = a.tid <=> b.tid; c != 0) return c;
    if (auto c = a.strand <=> b.strand; c != 0) return c;  // false ('-') first
    return a.gid <=> b.gid;
}

void sort_blocks(std::vector<types::Interval>& blocks) {
    const auto before = [](const types::Interval& a, const types::Interval& b) { return block_order(a, b) < 0; };
    // The blocks of a single alignment come out of the walk in order already;
    // the check spares the sort's buffer.
    if (std::is_sorted(blocks.begin(), blocks.end(), before)) return;
    std::stable_sort(blocks.begin(), blocks.end(), before);
}

std::vector<std::span<const types::Interval>> group_by_reference(std::span<const types::Interval> blocks) {
    std::vector<std::span<const types::Interval>> runs;
    std::size_t start = 0;
    // The index runs up to and including size so the last run is pushed too. With no blocks the
    // loop never runs and no run is returned.
    for (std::size_t i = 1; i <= blocks.size(); ++i) {
        const bool run_ends =
            i == blocks.size() || blocks[i].tid != blocks[start].tid || blocks[i].strand != blocks[start].strand;
        if (run_ends) {
            runs.push_back(blocks.subspan(start, i - start));
            start = i;
        }
    }
    return runs;
}

}  // namespace tessaly::transcript
