#pragma once
// What a folder holds, to compare before and after a run that must leave it
// as it was. Header-only, for tests.

#include <filesystem>
#include <map>
#include <string>

#include "support/temp_dir.hpp"

namespace tessaly::test {

// Every entry of a folder with what it holds: a file's content, a link's
// target, or the kind of anything else.
inline std::map<std::string, std::string> snapshot(const std::filesystem::path& folder) {
    std::map<std::string, std::string> entries;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().native();
        if (entry.is_symlink()) {
            entries[name] = "link to " + std::filesystem::read_symlink(entry.path()).native();
        } else if (entry.is_regular_file()) {
            entries[name] = read_file(entry.path());
        } else {
            entries[name] = entry.is_fifo() ? "fifo" : "special";
        }
    }
    return entries;
}

}  // namespace tessaly::test
