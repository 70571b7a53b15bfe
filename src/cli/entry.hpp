#pragma once

namespace tessaly::cli {

// The program's entry: parses the command line and runs the chosen subcommand.
int run_main(int argc, char** argv);

}  // namespace tessaly::cli
