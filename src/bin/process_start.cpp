// What the process does first: before the start-up code of any library (the
// functions of .preinit_array run before it), on the one thread there is
// then. That code allocates (the C++ runtime's reserve for exceptions, the
// static objects of CLI11 and others): from the first allocation on,
// running out of memory must end the run with the subcommand's message and
// status 101, not with a crash.

#include <unistd.h>

#include <exception>
#include <new>

#include "bin/entry.hpp"
#include "util/stop.hpp"
#include "util/uncaught_exception.hpp"
#ifdef TESSALY_WITH_JEMALLOC
#include "bin/allocator_start.hpp"
#endif

namespace tessaly::bin {

namespace {

void start_process(int argc, char** argv, char** envp) {
    // jemalloc, started below, reads MALLOC_CONF. Linked against glibc's
    // shared library, this runs before libc's own start-up code, which sets
    // environ (the variable getenv reads) to this same envp: setting it now
    // only does that earlier, and allocates nothing. secure_getenv's
    // set-user-ID check is the loader's, made before this runs.
    if (environ == nullptr) environ = envp;
    util::set_out_of_memory_message(out_of_memory_message(argc, argv));
    // A C++ allocation that fails, on any thread, ends the run at once.
    std::set_new_handler(util::exit_out_of_memory);
    // So does an exception that nothing catches, on any thread, instead of
    // an abort.
    std::set_terminate(util::exit_for_current_exception);
#ifdef TESSALY_WITH_JEMALLOC
    choose_allocator_settings();
    start_allocator();
#endif
}

using StartUpFunction = void (*)(int, char**, char**);
[[gnu::used, gnu::section(".preinit_array")]] const StartUpFunction g_start_process = start_process;

}  // namespace

}  // namespace tessaly::bin
