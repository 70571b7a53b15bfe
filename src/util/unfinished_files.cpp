#include "util/unfinished_files.hpp"

#include <limits.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <utility>

#include <fmt/format.h>

#include "util/debug_form.hpp"
#include "util/name_locks.hpp"
#include "util/process_signals.hpp"
#include "util/stop.hpp"

namespace tessaly::util {

namespace {

// A slot is taken (Filling) by one thread, which copies the name in, then
// shows it (Listed), or makes the file meanwhile (Making) and shows it only
// when it made it. The list is fixed in size, so that a signal handler can
// read it as it stands.
enum SlotState : int { Free, Filling, Making, Listed };

struct Slot {
    std::atomic<int> state{Free};
    char name[PATH_MAX];
};

constexpr std::size_t SLOTS = 8;
Slot g_slots[SLOTS];

// A slot holding `path`, Filling.
std::size_t take_slot(const std::filesystem::path& path) {
    const std::string& name = path.native();
    if (name.size() >= PATH_MAX) stop(fmt::format("The file name {} is too long", debug_string(path)));
    for (std::size_t i = 0; i < SLOTS; ++i) {
        int expected = Free;
        if (!g_slots[i].state.compare_exchange_strong(expected, Filling)) continue;
        std::memcpy(g_slots[i].name, name.c_str(), name.size() + 1);
        return i;
    }
    stop(fmt::format("More than {} output files at once are not finished", SLOTS));
}

}  // namespace

UnfinishedFile::UnfinishedFile(const std::filesystem::path& path) : slot_(take_slot(path)) {
    g_slots[slot_].state.store(Listed);
}

std::optional<UnfinishedFile> UnfinishedFile::make(const std::filesystem::path& path,
                                                   const std::function<bool()>& create) {
    const std::size_t slot = take_slot(path);
    bool made = false;
    {
        const EndingSignalsHeld held;
        g_slots[slot].state.store(Making);
        made = create();
        g_slots[slot].state.store(made ? Listed : Free);
    }
    if (!made) return std::nullopt;
    UnfinishedFile listed;
    listed.slot_ = slot;
    return listed;
}

UnfinishedFile::UnfinishedFile(UnfinishedFile&& other) noexcept : slot_(std::exchange(other.slot_, NONE)) {}

UnfinishedFile::~UnfinishedFile() {
    if (slot_ != NONE) g_slots[slot_].state.store(Free);
}

void remove_unfinished_files() noexcept {
    for (Slot& slot : g_slots) {
        if (settled_state(slot.state, Making) == Listed) (void)::unlink(slot.name);
    }
    // Only now may another run take the names.
    release_name_locks();
}

}  // namespace tessaly::util
