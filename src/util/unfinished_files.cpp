#include "util/unfinished_files.hpp"

#include <limits.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <utility>

#include <fmt/format.h>

#include "util/debug_form.hpp"
#include "util/name_locks.hpp"
#include "util/stop.hpp"

namespace tessaly::util {

namespace {

// A slot is taken (Filling) by one thread, which copies the name in, then
// shows it (Listed). The list is fixed in size, so that a signal handler can
// read it as it stands.
enum SlotState : int { Free, Filling, Listed };

struct Slot {
    std::atomic<int> state{Free};
    char name[PATH_MAX];
};

constexpr std::size_t SLOTS = 8;
Slot g_slots[SLOTS];

}  // namespace

UnfinishedFile::UnfinishedFile(const std::filesystem::path& path) {
    const std::string& name = path.native();
    if (name.size() >= PATH_MAX) stop(fmt::format("The file name {} is too long", debug_string(path)));
    for (std::size_t i = 0; i < SLOTS; ++i) {
        int expected = Free;
        if (!g_slots[i].state.compare_exchange_strong(expected, Filling)) continue;
        std::memcpy(g_slots[i].name, name.c_str(), name.size() + 1);
        g_slots[i].state.store(Listed);
        slot_ = i;
        return;
    }
    stop(fmt::format("More than {} output files at once are not finished", SLOTS));
}

UnfinishedFile::UnfinishedFile(UnfinishedFile&& other) noexcept : slot_(std::exchange(other.slot_, NONE)) {}

UnfinishedFile::~UnfinishedFile() {
    if (slot_ != NONE) g_slots[slot_].state.store(Free);
}

void remove_unfinished_files() noexcept {
    for (Slot& slot : g_slots) {
        if (slot.state.load() == Listed) (void)::unlink(slot.name);
    }
    // Only now may another run take the names.
    release_name_locks();
}

}  // namespace tessaly::util
