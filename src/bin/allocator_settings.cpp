// Settings jemalloc reads when it starts (bin/process_start.cpp). A run
// allocates gigabytes of small objects on many more threads (workers,
// decompression, stages) than there are processors: huge pages save most of
// the page faults, and an arena per processor rather than jemalloc's default
// of four per processor keeps fewer pages partly used (a discover run at -t 8
// on eight processors peaks at a quarter less memory). MALLOC_CONF in the
// environment still overrides these.
//
// jemalloc keeps an arena per processor only when the processors it counts
// are those the process may run on; else it warns on standard error at every
// start. Under an affinity that leaves some out (taskset, a batch scheduler's
// cpuset, many containers) the settings therefore leave them out too.

#include <sched.h>
#include <unistd.h>

#include "bin/allocator_start.hpp"

extern "C" {
extern const char* malloc_conf;
const char* malloc_conf = "thp:always,metadata_thp:auto";
}

namespace tessaly::bin {

namespace {

constexpr const char* WITH_ARENA_PER_PROCESSOR = "thp:always,metadata_thp:auto,percpu_arena:percpu";

// jemalloc's own test: every configured processor is online and in the
// process's affinity.
bool runs_on_every_processor() {
    const long configured = sysconf(_SC_NPROCESSORS_CONF);
    cpu_set_t own;
    if (sched_getaffinity(0, sizeof own, &own) != 0) return false;
    return sysconf(_SC_NPROCESSORS_ONLN) == configured && CPU_COUNT(&own) == configured;
}

}  // namespace

// sysconf and sched_getaffinity do not allocate: were one to, jemalloc would
// start before the choice, silently without per-CPU arenas.
void choose_allocator_settings() {
    if (runs_on_every_processor()) malloc_conf = WITH_ARENA_PER_PROCESSOR;
}

}  // namespace tessaly::bin
