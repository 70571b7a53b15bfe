#pragma once
// The program's version, taken from the project version of the build files,
// so that `--version` and the events file's header cannot disagree.

#include <string_view>

namespace tessaly::util {

// "0.5.0"
[[nodiscard]] std::string_view program_version();

}  // namespace tessaly::util
