// Running out of memory ends the run with one message, whoever asked for the
// memory. jemalloc hands a failed request back as NULL, and C++ allocations
// then end the run through the new handler (bin/process_start.cpp); but the
// C code beneath does not all cope. htslib's threaded reader can fail to read
// a block for want of a buffer forever, glibc aborts a thread whose
// thread_local destructor it cannot register, and jemalloc 5.3 itself
// leaves a thread whose cache it could not allocate with a cache that
// crashes its next allocation. So every arena maps its memory through a hook
// that ends the run when the system refuses it.
//
// Installed before any library's start-up code allocates, on the one thread
// there is then (bin/process_start.cpp).

#include <jemalloc/jemalloc.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "bin/allocator_start.hpp"
#include "util/stop.hpp"

namespace tessaly::bin {

namespace {

// An arena grows by ever larger steps, and when a step is refused it asks
// for just the memory it needs. A refused request above this size is
// therefore handed back: the arena's own request follows, and an allocation
// of such a size (a damaged record length read by htslib) fails on its own.
constexpr std::size_t HANDED_BACK_ABOVE = std::size_t{64} << 20;

extent_hooks_t* g_default_hooks = nullptr;  // jemalloc's own
extent_hooks_t g_hooks;

void* map_or_exit(extent_hooks_t*, void* address, std::size_t size, std::size_t alignment, bool* zero, bool* commit,
                  unsigned arena) {
    void* mapped = g_default_hooks->alloc(g_default_hooks, address, size, alignment, zero, commit, arena);
    // A request at a given address (to grow an allocation in place) may be
    // refused while memory remains.
    if (mapped == nullptr && address == nullptr && size <= HANDED_BACK_ABOVE) {
        util::exit_out_of_memory();
    }
    return mapped;
}

template <class T>
bool read_setting(const char* name, T& value) {
    std::size_t length = sizeof value;
    return mallctl(name, &value, &length, nullptr, 0) == 0;
}

// Gives every arena the hook. Those not made yet (one per processor, or four
// per processor: see allocator_settings.cpp) are made now, with it: some
// 2 MiB of address space each, which they fill first. Else a thread's first
// allocation would make one with jemalloc's own hooks, and jemalloc 5.3
// crashes when the system refuses that memory.
void hook_every_arena() {
    unsigned arenas = 0;
    if (!read_setting("arenas.narenas", arenas)) return;
    extent_hooks_t* hooks = &g_hooks;
    for (unsigned arena = 0; arena < arenas; ++arena) {
        char name[48];
        std::snprintf(name, sizeof name, "arena.%u.extent_hooks", arena);
        (void)mallctl(name, nullptr, nullptr, &hooks, sizeof hooks);
    }
}

}  // namespace

void start_allocator() {
    // The first call starts jemalloc, and fails with EAGAIN when jemalloc
    // could not map the memory it starts with.
    std::size_t length = sizeof g_default_hooks;
    const int error = mallctl("arena.0.extent_hooks", &g_default_hooks, &length, nullptr, 0);
    if (error == EAGAIN) util::exit_out_of_memory();
    if (error != 0 || !g_default_hooks) return;
    g_hooks = *g_default_hooks;
    g_hooks.alloc = map_or_exit;
    // With retained memory (jemalloc's default on Linux) its own hooks never
    // unmap; without a dalloc hook ours do not either.
    bool retain = false;
    if (read_setting("opt.retain", retain) && retain) g_hooks.dalloc = nullptr;
    // Before anything allocates on this thread: its first allocation takes
    // the arena of its processor.
    hook_every_arena();
    // The arena of the largest allocations is made on first use, with
    // jemalloc's own hooks: make it now, and hook it too.
    std::size_t oversize = 0;
    if (read_setting("opt.oversize_threshold", oversize) && oversize > 0) {
        void* volatile block = std::malloc(oversize);  // volatile: kept, though unused
        if (block == nullptr) util::exit_out_of_memory();
        std::free(block);
        hook_every_arena();
    }
}

}  // namespace tessaly::bin
