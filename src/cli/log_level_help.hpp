#pragma once
// The help of --log-level, shared by both subcommands, which differ only in
// the letter case of the level names they show.

#include <string>

namespace tessaly::cli {

enum class LevelNameCase { Lower, Upper };
enum class HelpForm { Short, Long };

[[nodiscard]] std::string log_level_help(LevelNameCase names, HelpForm form);

}  // namespace tessaly::cli
