#pragma once
// The three readings of a gene label ("G1:ABC", "N/A", "novelexon7", ...).
// Each works on the pieces of the label split at every ':', a final empty
// piece dropped, and returns a view into the label.
//
//   label      gene name   gene id   discordance gene name
//   G1:ABC     ABC         G1        ABC
//   G1:ABC:x   ABC:x       G1        ABC
//   G1:        G1:         G1        G1:
//   :ABC       ABC         (empty)   ABC
//   G1::       :           G1        (empty)

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tessaly::transcript {

// The label of a block that no annotation node overlaps.
inline constexpr std::string_view NO_GENE_LABEL = "N/A";
// How the label of a block recorded as a novel exon starts ("novelexon7").
inline constexpr std::string_view NOVEL_EXON_LABEL = "novelexon";

// The label of the novel exon numbered `number` ("novelexon81").
[[nodiscard]] std::string novel_exon_label(std::uint64_t number);
// The number of a novel exon's label, written as `novel_exon_label` writes
// it (no sign, no leading zero); none for any other text.
[[nodiscard]] std::optional<std::uint64_t> novel_exon_number(std::string_view label);

// A label of one piece whole; otherwise everything after the first ':'.
[[nodiscard]] std::string_view gene_name(std::string_view label);
// The first piece (empty for an empty label).
[[nodiscard]] std::string_view gene_id(std::string_view label);
// The second piece; a label of one piece whole.
[[nodiscard]] std::string_view discordance_gene_name(std::string_view label);

}  // namespace tessaly::transcript
