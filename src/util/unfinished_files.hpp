#pragma once
// The process-wide list of output files that are not complete yet, so that
// none is left behind when the process ends before they are: `exit_process`
// removes them, and so does a signal that ends the process (`set_up_signals`).

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>

namespace tessaly::util {

// Puts `path` on the list for as long as it lives. It never removes the file
// itself: its owner does when it gives the file up, or renames it when done.
class UnfinishedFile {
public:
    // Lists a file that is there. Stops when the name is too long to keep or
    // the list is full (it has room for more files than a run writes at once).
    explicit UnfinishedFile(const std::filesystem::path& path);
    // Makes the file with `create` (true when it made it; only system calls,
    // no allocation) and lists it, in one step as a signal sees it: a signal
    // meanwhile removes the file exactly when `create` made it, never one that
    // was there before. Nothing when `create` did not make it; stops as the
    // constructor does.
    [[nodiscard]] static std::optional<UnfinishedFile> make(const std::filesystem::path& path,
                                                            const std::function<bool()>& create);
    UnfinishedFile(UnfinishedFile&& other) noexcept;
    UnfinishedFile& operator=(UnfinishedFile&&) = delete;
    UnfinishedFile(const UnfinishedFile&) = delete;
    ~UnfinishedFile();

private:
    UnfinishedFile() = default;

    static constexpr std::size_t NONE = static_cast<std::size_t>(-1);
    std::size_t slot_ = NONE;
};

// Removes every file on the list, then lets the process's name locks go
// (util/name_locks.hpp). Safe in a signal handler: it takes no lock and
// allocates nothing.
void remove_unfinished_files() noexcept;

}  // namespace tessaly::util
