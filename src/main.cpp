/*
 * Entry point: passes argc and argv to cli::run_main and returns its status.
 */
#include "cli/entry.hpp"

int main(int argc, char** argv) { return tessaly::cli::run_main(argc, argv); }
