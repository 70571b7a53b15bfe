#pragma once
// The arguments this process was started with, as the kernel keeps them.

#include <string>
#include <string_view>
#include <vector>

namespace tessaly::util {

// The process's arguments in order, the program path as invoked included.
[[nodiscard]] std::vector<std::string> process_arguments();

namespace detail {

// The arguments of a /proc/<pid>/cmdline text: each ends in a NUL byte.
// Empty arguments are kept; a last one without its NUL still counts.
[[nodiscard]] std::vector<std::string> split_arguments(std::string_view cmdline);

}  // namespace detail

}  // namespace tessaly::util
