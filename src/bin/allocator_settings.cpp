// Settings jemalloc reads when it starts, before main. A run allocates
// gigabytes of small objects, so huge pages save most of its page faults.
// MALLOC_CONF in the environment still overrides these.
extern "C" {
extern const char* malloc_conf;
const char* malloc_conf = "thp:always,metadata_thp:auto";
}
