#pragma once
// Reading the lines of a SAM header text for their tags.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tessaly::bamstream {

struct HeaderLine {
    std::string type;  // the two capitals after "@" in the first field, e.g. "RG"; empty when none
    std::vector<std::pair<std::string, std::string>> tags;  // in line order
};

// The header's lines (split at line feeds, empty lines skipped), each with
// its type and the tags of its further tab-separated fields. A field's tag is
// the first letter-and-letter-or-digit pair followed by ':'; its value is the
// longest run of printable ASCII after that colon. Fields without a tag are
// skipped.
[[nodiscard]] std::vector<HeaderLine> parse_header_lines(std::string_view text);

}  // namespace tessaly::bamstream
