#pragma once
// The address-space limits (`ulimit -v`) of runs that are to run out of
// memory: the least limit at which a run completes, found by bisection.
// Header-only, for tests.

#include <sys/resource.h>

#include <string>

#include "support/run_process.hpp"

namespace tessaly::test {

// The precision of a limit found.
inline constexpr rlim_t LIMIT_STEP = rlim_t{8} << 20;

// The least limit, to within LIMIT_STEP, at which `completes(limit)` holds,
// between one at which it does not and one at which it does.
template <class Completes>
rlim_t least_limit(rlim_t too_little, rlim_t enough, Completes completes) {
    while (enough - too_little > LIMIT_STEP) {
        const rlim_t limit = too_little + (enough - too_little) / 2;
        (completes(limit) ? enough : too_little) = limit;
    }
    return enough;
}

// The least limit at which `program --version` completes: below it the
// program's libraries and their start-up code fail before it has anything
// to say (more with more processors).
inline rlim_t least_limit_to_start(const std::string& program) {
    return least_limit(0, rlim_t{64} << 30, [&](rlim_t limit) {
        ProcessOptions options;
        options.limits = {{RLIMIT_AS, limit}};
        return run_process({program, "--version"}, options).status == 0;
    });
}

inline std::string in_mib(rlim_t limit) { return std::to_string(limit >> 20) + " MiB"; }

}  // namespace tessaly::test
