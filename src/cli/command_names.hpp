#pragma once
// The names of the top command's subcommands: the parse chooses by them, and
// so does what must know the subcommand before the parse (bin/entry.hpp).

#include <string_view>

namespace tessaly::cli {

inline constexpr std::string_view DISCOVER_COMMAND = "discover";
inline constexpr std::string_view GFF_CACHE_COMMAND = "gff-cache";
inline constexpr std::string_view HELP_COMMAND = "help";

}  // namespace tessaly::cli
