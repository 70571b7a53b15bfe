#include "ivlclust/cluster_inode.hpp"

#include <fmt/format.h>

namespace tessaly::ivlclust {

std::string ClusterINode::format() const {
    const types::IntervalMeta& m = inode.metadata;
    // `last` + 1 wraps like the 32-bit arithmetic it stands for.
    const auto end = static_cast<std::int32_t>(static_cast<std::uint32_t>(inode.last) + 1U);
    return fmt::format("{}{}:{}-{}|{}:{}-{}", m.rname, m.strand ? '+' : '-', inode.first, end, m.feature, m.id,
                       cluster_id);
}

void debug_append(std::string& out, const ClusterINode& node) { out += node.format(); }

}  // namespace tessaly::ivlclust
