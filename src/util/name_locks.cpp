#include "util/name_locks.hpp"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <optional>

#include <fmt/format.h>

#include "util/debug_form.hpp"
#include "util/os_error.hpp"
#include "util/process_signals.hpp"
#include "util/staged_file.hpp"

namespace tessaly::util {

namespace {

// The held locks, in a list of fixed size that a signal handler can read as
// it stands. A slot is taken (Filling) by one thread for one lock file; it
// is Making while that thread makes the file (with the ending signals held
// back), Created while the file that this process has just made is not
// locked yet, and Listed once it is locked: a signal then removes the file,
// so that an ending run leaves no lock file of its own, not even a half-made
// one, and never one it did not make.
enum SlotState : int { Free, Filling, Making, Created, Listed };

struct Slot {
    std::atomic<int> state{Free};
    int fd = -1;
    char lock_file[PATH_MAX];
};

// More than the names one run writes or removes.
constexpr std::size_t SLOTS = 16;
Slot g_slots[SLOTS];

// A lock file that its last holder removed between our open and our lock
// is found again this many times at most before the run gives up.
constexpr int ATTEMPTS = 8;

NameLockResult outcome(NameLockResult::Outcome what, pid_t holder = 0, int error = 0) {
    return {what, holder, error, {}};
}

// The process that holds a lock on the file of `fd` (0 when the system does
// not say which), or nothing when none does; `unanswered` when the system
// cannot tell.
std::optional<pid_t> lock_holder(int fd, std::optional<pid_t> unanswered = pid_t{0}) {
    struct flock query {};
    query.l_type = F_WRLCK;
    query.l_whence = SEEK_SET;
    if (::fcntl(fd, F_GETLK, &query) != 0) return unanswered;
    if (query.l_type == F_UNLCK) return std::nullopt;
    return query.l_pid > 0 ? query.l_pid : 0;
}

// How a lock file that this process did not make is opened: never through
// a link, and never waiting for a FIFO's other end or taking a terminal.
constexpr int LEFT_FILE_FLAGS = O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY;

// What a run leaves as a lock file: a regular, empty file.
bool is_lock_file(const struct stat& status) { return S_ISREG(status.st_mode) && status.st_size == 0; }

// The process that holds a lock on the file at `path` itself: a name that
// is another run's lock file is in use by that run.
std::optional<pid_t> holder_of_file(const char* path) {
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    const std::optional<pid_t> holder = lock_holder(fd, std::nullopt);
    ::close(fd);
    return holder;
}

// Whether the file at `path` is the lock file of one of this process's
// locks, which looking at it would let go.
bool is_own_lock_file(const char* path) {
    struct stat there {};
    if (::stat(path, &there) != 0) return false;
    for (const Slot& slot : g_slots) {
        struct stat locked {};
        if (slot.state.load() != Listed || ::fstat(slot.fd, &locked) != 0) continue;
        if (locked.st_dev == there.st_dev && locked.st_ino == there.st_ino) return true;
    }
    return false;
}

// The run that writes the file at `path` under its temporary name: the
// holder of the lock on the name that `path` is the temporary file of.
std::optional<pid_t> writer_of_temporary(const std::filesystem::path& path) {
    const std::optional<std::filesystem::path> target = StagedFile::target_of_temporary(path);
    if (!target) return std::nullopt;
    const std::string lock_file = lock_file_name({*target, {}}).native();
    struct stat status {};
    if (::lstat(lock_file.c_str(), &status) != 0 || !is_lock_file(status)) return std::nullopt;
    if (is_own_lock_file(lock_file.c_str())) return std::nullopt;
    return holder_of_file(lock_file.c_str());
}

Slot* take_slot(const std::string& lock_file) {
    for (Slot& slot : g_slots) {
        int expected = Free;
        if (!slot.state.compare_exchange_strong(expected, Filling)) continue;
        std::memcpy(slot.lock_file, lock_file.c_str(), lock_file.size() + 1);
        return &slot;
    }
    return nullptr;
}

// A lock file that this user may not open for writing (another user's):
// held, or left by a run that ended, and then removed, to be made anew.
// One this user cannot open at all may be held, for all it can tell: it is
// in the way. Nothing once it is removed (or went meanwhile).
std::optional<NameLockResult> foreign_lock_file(const char* lock_file) {
    const int fd = ::open(lock_file, O_RDONLY | LEFT_FILE_FLAGS);
    if (fd < 0) {
        if (errno == ENOENT) return std::nullopt;
        // A file this user cannot open may be another user's held lock file.
        if (errno == EACCES || errno == EPERM) return outcome(NameLockResult::Outcome::InTheWay, 0, errno);
        if (errno == ELOOP) return outcome(NameLockResult::Outcome::InTheWay);
        return outcome(NameLockResult::Outcome::Failed, 0, errno);
    }
    struct stat status {};
    const bool lock_file_there = ::fstat(fd, &status) == 0 && is_lock_file(status);
    const std::optional<pid_t> holder = lock_file_there ? lock_holder(fd) : std::nullopt;
    ::close(fd);
    if (!lock_file_there) return outcome(NameLockResult::Outcome::InTheWay);
    if (holder) return outcome(NameLockResult::Outcome::Held, *holder);
    // Only the file looked at goes, not one that came at its name meanwhile.
    struct stat at_name {};
    if (::lstat(lock_file, &at_name) != 0 || at_name.st_dev != status.st_dev || at_name.st_ino != status.st_ino) {
        return std::nullopt;
    }
    if (::unlink(lock_file) == 0 || errno == ENOENT) return std::nullopt;
    return outcome(NameLockResult::Outcome::Failed, 0, errno);
}

// Opens the lock file, made anew (the slot then Created) or as another run
// left it (`left` then true); -1 with errno on failure: EAGAIN when it went
// between the two opens, EEXIST when what is there is no lock file (looked
// at, never opened: a FIFO, a device or anybody's file that holds something).
int open_lock_file(Slot& slot, bool& left) {
    int made = -1;
    int error = 0;
    {
        const EndingSignalsHeld held;
        slot.state.store(Making);
        made = ::open(slot.lock_file, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        error = errno;
        slot.state.store(made >= 0 ? Created : Filling);
    }
    if (made >= 0) return made;
    errno = error;
    if (errno != EEXIST) return -1;  // cannot be made: the folder is closed to this process, say
    left = true;
    struct stat status {};
    if (::lstat(slot.lock_file, &status) == 0 && !is_lock_file(status)) {
        errno = EEXIST;
        return -1;
    }
    const int fd = ::open(slot.lock_file, O_RDWR | LEFT_FILE_FLAGS);
    if (fd < 0 && errno == ENOENT) errno = EAGAIN;
    return fd;
}

// One attempt at the lock, in `slot`: nothing when the lock file went
// meanwhile and the attempt is to be made again.
std::optional<NameLockResult> try_lock(Slot& slot) {
    bool left = false;
    const int fd = open_lock_file(slot, left);
    if (fd < 0) {
        const int error = errno;
        if (error == EEXIST || error == ELOOP) return outcome(NameLockResult::Outcome::InTheWay);
        if (error == EAGAIN) return std::nullopt;
        // A lock file that this user may not write is looked at more closely;
        // one that cannot be made at all leaves the name without a lock.
        if (!left || (error != EACCES && error != EPERM)) return outcome(NameLockResult::Outcome::Failed, 0, error);
        return foreign_lock_file(slot.lock_file);
    }
    // Whatever fails below, a file this process made goes, and a slot that
    // does not end Listed is handed back by the caller.
    const auto give_up = [&](std::optional<NameLockResult> result) {
        if (slot.state.exchange(Filling) == Created) (void)::unlink(slot.lock_file);
        ::close(fd);
        return result;
    };
    struct stat locked {};
    if (::fstat(fd, &locked) != 0 || !is_lock_file(locked)) {
        return give_up(outcome(NameLockResult::Outcome::InTheWay));
    }
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    if (::fcntl(fd, F_SETLK, &lock) != 0) {
        const int error = errno;
        if (error != EACCES && error != EAGAIN) return give_up(outcome(NameLockResult::Outcome::Failed, 0, error));
        const std::optional<pid_t> holder = lock_holder(fd);
        slot.state.store(Filling);  // a file we made that another run locked first is theirs now
        ::close(fd);
        if (holder) return outcome(NameLockResult::Outcome::Held, *holder);
        return std::nullopt;  // let go meanwhile
    }
    // A lock on a file that is no longer at the name guards nothing.
    struct stat at_name {};
    if (::stat(slot.lock_file, &at_name) != 0 || at_name.st_dev != locked.st_dev || at_name.st_ino != locked.st_ino) {
        slot.state.store(Filling);
        ::close(fd);
        return std::nullopt;
    }
    slot.fd = fd;
    slot.state.store(Listed);
    return outcome(NameLockResult::Outcome::Taken);
}

// Takes the lock of the file at `path` through `lock_file`.
NameLockResult take_lock(const std::filesystem::path& path, const std::string& lock_file) {
    if (const std::optional<pid_t> writer = writer_of_temporary(path)) {
        return outcome(NameLockResult::Outcome::Held, *writer);
    }
    struct stat there {};
    if (::stat(path.c_str(), &there) == 0) {
        if (!S_ISREG(there.st_mode)) return outcome(NameLockResult::Outcome::NotNeeded);
        if (const std::optional<pid_t> holder = holder_of_file(path.c_str())) {
            return outcome(NameLockResult::Outcome::Held, *holder);
        }
    }
    if (lock_file.size() >= PATH_MAX) return outcome(NameLockResult::Outcome::Failed, 0, ENAMETOOLONG);
    Slot* slot = take_slot(lock_file);
    if (slot == nullptr) return outcome(NameLockResult::Outcome::Failed, 0, EMFILE);
    for (int attempt = 0; attempt < ATTEMPTS; ++attempt) {
        if (const std::optional<NameLockResult> result = try_lock(*slot)) {
            if (result->outcome != NameLockResult::Outcome::Taken) slot->state.store(Free);
            return *result;
        }
    }
    slot->state.store(Free);
    return outcome(NameLockResult::Outcome::Failed, 0, EAGAIN);
}

}  // namespace

std::filesystem::path lock_file_name(const ResolvedName& name) { return name.path.native() + ".lock"; }

NameLockResult lock_name(const ResolvedName& name) {
    const std::string lock_file = lock_file_name(name).native();
    NameLockResult result = take_lock(name.path, lock_file);
    result.lock_file = lock_file;
    return result;
}

std::string lock_refusal(const std::filesystem::path& name, const NameLockResult& result) {
    const std::string quoted = debug_string(name);
    switch (result.outcome) {
        case NameLockResult::Outcome::Held:
            return fmt::format(
                "Another run{} is using the output name {}; wait for it to end, or give this run "
                "other output names",
                result.holder > 0 ? fmt::format(" (process {})", result.holder) : "", quoted);
        case NameLockResult::Outcome::InTheWay:
            return fmt::format("Cannot lock the output name {}: {} is in the way ({}); move it away", quoted,
                               debug_string(result.lock_file),
                               result.error != 0 ? "this user cannot open it to see whether a run holds it"
                                                 : "it is not an empty lock file");
        default:
            return fmt::format("Failed to lock the output name {} with the lock file {}: {}", quoted,
                               debug_string(result.lock_file), os_error_text(result.error));
    }
}

void release_name_locks() noexcept {
    for (Slot& slot : g_slots) {
        const int state = settled_state(slot.state, Making);
        if (state == Created) {
            (void)::unlink(slot.lock_file);  // made, not locked yet: the process is ending
            continue;
        }
        int expected = Listed;
        if (!slot.state.compare_exchange_strong(expected, Filling)) continue;
        // Removed before it is let go: a run that opened it meanwhile finds
        // its lock on a file no longer at the name and makes a new one.
        (void)::unlink(slot.lock_file);
        ::close(slot.fd);
        slot.fd = -1;
        slot.state.store(Free);
    }
}

}  // namespace tessaly::util
