#pragma once
// The arguments this process was started with, as the kernel keeps them.

#include <string>
#include <vector>

namespace tessaly::util {

// The process's arguments in order, the program path as invoked included.
[[nodiscard]] std::vector<std::string> process_arguments();

}  // namespace tessaly::util
