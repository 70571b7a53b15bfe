#pragma once
// jemalloc's start, which the executable makes itself before any library's
// start-up code allocates (bin/process_start.cpp), in this order.

namespace tessaly::bin {

// Chooses the settings jemalloc starts with for the processors this process
// may run on (allocator_settings.cpp). Allocates nothing.
void choose_allocator_settings();

// Starts jemalloc with every arena mapping its memory through a hook that
// ends the process when the system refuses it (allocator_failure.cpp). Ends
// the process with the out-of-memory message when jemalloc cannot start.
void start_allocator();

}  // namespace tessaly::bin
