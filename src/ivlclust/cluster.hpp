#pragma once
// `Cluster`: one novel exon cluster, the overlapping unannotated segments of
// one reference and strand, with its line of the clusters file.

#include <cstdint>
#include <string>
#include <vector>

#include "types/interval.hpp"

namespace tessaly::ivlclust {

struct Cluster {
    std::vector<types::Interval> constituents;  // one per segment, in sweep order
    std::string rname;
    bool strand = true;      // true for '+'
    std::int32_t start = 0;  // 0-based first position
    std::int32_t stop = 0;   // exclusive end
    std::int32_t id = 0;     // the cluster's number, its place in the run's list

    // The gene labels of the constituents with their counts, most frequent
    // first, then by label: "N/A" without constituents, the label alone when
    // all share one, else "G1:A:2,G2:B:1".
    [[nodiscard]] std::string gene_str() const;

    // Appends the line of the clusters file, without its line end:
    //   chr1 \t 100 \t 300 \t CID0:N2:G1:A \t + \t chr1+:100-200|G1:A/chr1+:199-300|G1:A
    void format(std::string& out) const;
    [[nodiscard]] std::string format() const;
};

// Cluster { constituents: [Interval { ... }], rname: "chr1", strand: true, start: 100, stop: 300,
// id: 0 }
void debug_append(std::string& out, const Cluster& cluster);

}  // namespace tessaly::ivlclust
