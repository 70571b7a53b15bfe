// Settings jemalloc reads when it starts, before main. A run allocates
// gigabytes of small objects on many more threads (workers, decompression,
// stages) than there are processors: huge pages save most of the page faults,
// and an arena per processor rather than per thread keeps fewer pages partly
// used. MALLOC_CONF in the environment still overrides these.
extern "C" {
extern const char* malloc_conf;
const char* malloc_conf = "thp:always,metadata_thp:auto,percpu_arena:percpu";
}
