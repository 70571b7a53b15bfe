#pragma once
// What a file name leads to, so that two names of one file are found alike
// whatever their spelling ("x", "./x", "dir/../x") and whatever links lead
// there (symbolic links followed, hard links by their inode).

#include <sys/types.h>

#include <filesystem>
#include <string>

namespace tessaly::util {

struct FileIdentity {
    enum class Kind {
        File,     // a file or a folder is there: its device and inode
        Special,  // a device, a pipe or a socket is there (its device and inode): no file of a run is kept at it
        Place,    // nothing is there yet: its folder's device and inode, and its name in the folder
        Text,     // not even its folder is there: its absolute, lexically normal text
    };
    Kind kind = Kind::Text;
    dev_t device = 0;
    ino_t inode = 0;
    std::string name;

    bool operator==(const FileIdentity&) const = default;
};

[[nodiscard]] FileIdentity identify_file(const std::filesystem::path& path);

}  // namespace tessaly::util
