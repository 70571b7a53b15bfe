#pragma once
// An annotation node made from a novel exon segment, with its cluster.

#include <cstdint>
#include <string>

#include "types/annotation_records.hpp"

namespace tessaly::ivlclust {

// A node of novel exon discovery with the number of its cluster (-1: none).
struct ClusterINode {
    types::INode inode;
    std::int32_t cluster_id = -1;

    // rname, strand, ":", first, "-", last + 1, "|", feature, ":", id, "-", cluster_id
    [[nodiscard]] std::string format() const;
};

// Same text as `format`.
void debug_append(std::string& out, const ClusterINode& node);

}  // namespace tessaly::ivlclust
