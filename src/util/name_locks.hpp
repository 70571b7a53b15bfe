#pragma once
// Locks on output names, so that two runs never write one name at the same
// time: a run that would mix its files with another's is refused at start-up
// instead. A name's lock is the operating system's advisory lock (fcntl) on
// an empty lock file beside it, "NAME.lock", held until this process ends:
// the lock vanishes with the process, however it ends, so a killed run never
// blocks the next one, which takes over its lock file.

#include <sys/types.h>

#include <filesystem>
#include <string>

#include "util/resolved_name.hpp"

namespace tessaly::util {

struct NameLockResult {
    enum class Outcome {
        Taken,      // held by this process until it ends or `release_name_locks`
        NotNeeded,  // a device, a pipe or a socket is there: nothing of a run stays at it
        Held,       // another process holds it, a lock on the file at the name (another
                    // run's lock file) or on the name whose temporary file the name is (another
                    // run's "NAME.tmp-PID"): `holder` is its id (0 when the system does not tell)
        InTheWay,   // anything but an empty regular file stands at the lock file's name (a
                    // FIFO, a folder, a link, a file that holds something), or a file this
                    // user cannot open, whose lock cannot be seen (`error` then says why)
        Failed,     // the lock file cannot be made or locked: `error` says why
    };
    Outcome outcome = Outcome::Failed;
    pid_t holder = 0;
    int error = 0;
    std::filesystem::path lock_file;
};

// "NAME.lock", beside the file the name leads to.
[[nodiscard]] std::filesystem::path lock_file_name(const ResolvedName& name);

// Takes the lock on the file `name` leads to for this process, so that runs
// that reach one file through different names exclude each other. An empty
// regular file that nobody locks at the lock file's name is what a run that
// ended left: it is taken over, whoever made it; anything else there stays.
// Never called on a name whose file this process holds a lock on (one of
// its own lock files): looking at that file would let the lock go.
[[nodiscard]] NameLockResult lock_name(const ResolvedName& name);

// The stop message for a lock that `lock_name` could not take (Held,
// InTheWay or Failed), naming `name` as the user gave it.
[[nodiscard]] std::string lock_refusal(const std::filesystem::path& name, const NameLockResult& result);

// Removes the lock files of this process and lets its locks go: the names
// are free for another run from then on. Safe in a signal handler (no lock
// taken, nothing allocated); called once every file of the run at those
// names is complete or removed.
void release_name_locks() noexcept;

}  // namespace tessaly::util
