/*
 * Splits gene labels at ':' into a gene name, a gene id and a discordance gene name, each a view
 * into the label, and writes novel exon labels and reads them back as the prefix plus a decimal
 * number. The two name readings share piece_separator, which treats a lone trailing ':' as no
 * separator, while gene_id splits at any ':'.
 */
#include "transcript/gene_label.hpp"

#include <charconv>

namespace tessaly::transcript {

namespace {

constexpr auto NONE = std::string_view::npos;

// Position of the first ':' that separates two pieces, or npos when the
// label is one piece (no ':', or only a ':' at the very end).
std::size_t piece_separator(std::string_view label) {
    const std::size_t colon = label.find(':');
    // A ':' as the last character counts as none: "G1:" gives npos, so the label stays whole,
    // while "G1:ABC" gives 2.
    return colon != NONE && colon + 1 < label.size() ? colon : NONE;
}

}  // namespace

std::string novel_exon_label(std::uint64_t number) { return std::string(NOVEL_EXON_LABEL) + std::to_string(number); }

std::optional<std::uint64_t> novel_exon_number(std::string_view label) {
    if (!label.starts_with(NOVEL_EXON_LABEL)) return std::nullopt;
    const std::string_view digits = label.substr(NOVEL_EXON_LABEL.size());
    // Rejects a bare "novelexon" and leading zeros such as "novelexon07", so only text that
    // novel_exon_label writes maps back; "novelexon0" still gives 0.
    if (digits.empty() || (digits.front() == '0' && digits.size() > 1)) return std::nullopt;
    std::uint64_t number = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    // A sign, a value above the uint64 maximum, or trailing non-digits all give none.
    if (error != std::errc{} || end != digits.data() + digits.size()) return std::nullopt;
    return number;
}

std::string_view gene_name(std::string_view label) {
    const std::size_t colon = piece_separator(label);
    return colon == NONE ? label : label.substr(colon + 1);
}

std::string_view gene_id(std::string_view label) {
    const std::size_t colon = label.find(':');
    return colon == NONE ? label : label.substr(0, colon);
}

std::string_view discordance_gene_name(std::string_view label) {
    const std::size_t colon = piece_separator(label);
    if (colon == NONE) return label;
    const std::string_view rest = label.substr(colon + 1);
    // For "G1:ABC:x" the rest is "ABC:x" and "ABC" is kept; without a further ':' find gives npos
    // and the whole rest is kept.
    return rest.substr(0, rest.find(':'));
}

}  // namespace tessaly::transcript
