#pragma once
// `Transcript`: one read with all its aligned blocks in block order, its gene
// label and its discordance flags; with its printed form (the line of the
// transcripts files) and the gene names and ids of its blocks.

#include <cstdint>
#include <optional>
#include <ranges>
#include <string>
#include <string_view>
#include <vector>

#include "transcript/gene_label.hpp"
#include "types/interval.hpp"
#include "util/heap_optional.hpp"

namespace tessaly::transcript {

// Bits of `Transcript::flags`.
namespace discordance {
inline constexpr std::uint8_t MULTI_REFERENCE = 1;      // blocks on two or more reference names
inline constexpr std::uint8_t BOTH_STRANDS = 2;         // blocks on both strands
inline constexpr std::uint8_t MULTI_GENE = 4;           // two or more gene names among the labels
inline constexpr std::uint8_t REMOVED_FOR_OVERLAP = 8;  // other-gene blocks overlap its own gene
}  // namespace discordance

struct Transcript {
    std::string name;  // the read name of the primary record
    // Rarely present: each costs one null pointer when absent.
    util::HeapOptional<std::vector<std::string>> read_names;  // merged read names ("im" tag)
    util::HeapOptional<std::string> cell_barcode;             // "CB", "XC" or "CR"
    std::vector<types::Interval> intervals;                   // in block order
    std::optional<std::string> gene;                          // set by the annotation step
    std::uint8_t flags = 0;

    // Appends "Transcript:" name ":" flags ":" and the blocks joined by "|".
    void format(std::string& out) const;
    [[nodiscard]] std::string to_string() const;

    // Rewrites `flags` from the blocks' reference names, strands and labels
    // (bits 1, 2 and 4; an earlier bit 8 is cleared).
    void annotate_discordant_mapping();

    // The gene name of every block's label, in block order, as views.
    [[nodiscard]] auto gene_name_iter() const {
        return intervals | std::views::transform([](const types::Interval& block) { return gene_name(block.gid); });
    }
    [[nodiscard]] std::vector<std::string> gene_names() const;
    // The gene id of every block's label, in block order, "N/A" included.
    [[nodiscard]] std::vector<std::string> gene_ids() const;
};

}  // namespace tessaly::transcript
