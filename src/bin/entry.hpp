#pragma once

#include <string_view>

namespace tessaly::bin {

// The program's entry: parses the command line and runs the chosen
// subcommand. Returns the exit status of a completed run (0); every other
// status ends the process where it arises.
int run_main(int argc, char** argv);

// The out-of-memory message (util/stop.hpp) of the subcommand that the
// process arguments name, found without a parse and without allocating, so
// that it holds from the process's first allocation on: gff-cache has no
// thread count to lower. The top command has no option that takes a value:
// its first argument that is no option names the subcommand.
[[nodiscard]] const std::string_view& out_of_memory_message(int argc, const char* const* argv) noexcept;

}  // namespace tessaly::bin
