#pragma once
// The command line of the running process, as the system keeps it.

#include <string>
#include <string_view>
#include <vector>

namespace tessaly::util {

// The process's arguments in order, the program path as invoked included;
// empty when the system does not show them (no /proc).
[[nodiscard]] std::vector<std::string> process_arguments();

namespace detail {

// The arguments of a /proc/<pid>/cmdline text: each ends in a NUL byte.
// Empty arguments are kept; a last one without its NUL still counts.
[[nodiscard]] std::vector<std::string> split_arguments(std::string_view cmdline);

}  // namespace detail

}  // namespace tessaly::util
