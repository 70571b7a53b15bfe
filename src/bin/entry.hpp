#pragma once

namespace tessaly::bin {

// The program's entry: parses the command line and runs the chosen
// subcommand. Returns the exit status of a completed run (0); every other
// status ends the process where it arises.
int run_main(int argc, char** argv);

}  // namespace tessaly::bin
