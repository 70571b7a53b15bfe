#pragma once
// The CIGAR text of an "SA" entry: lengths and operation letters, with the
// clip placement rules of the SAM format.

#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "transcript/segment.hpp"

namespace tessaly::transcript {

// Why a CIGAR text was rejected; `message` is the text shown to the user.
struct CigarError {
    std::string message;

    bool operator==(const CigarError&) const = default;
};

using CigarParseResult = std::variant<std::vector<CigarOp>, CigarError>;

// Appends the operation in its text form: "100=".
void append_cigar_op(std::string& out, const CigarOp& op);

// The operations in their text form, in the order given: "5S100=".
[[nodiscard]] std::string cigar_text(const std::vector<CigarOp>& ops);

// Reads `text` left to right as length-letter pairs. An empty text gives no
// operations; "*" is rejected. Never reads outside `text`.
[[nodiscard]] CigarParseResult parse_cigar(std::string_view text);

}  // namespace tessaly::transcript
