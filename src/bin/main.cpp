/*
 * Hands the process arguments to run_main and returns its status.
 */
#include "bin/entry.hpp"

int main(int argc, char** argv) { return tessaly::bin::run_main(argc, argv); }
