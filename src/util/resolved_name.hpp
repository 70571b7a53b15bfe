#pragma once
// What a file name leads to, found before the run touches anything, so that
// two names of one file are found alike whatever their spelling ("x", "./x",
// "dir/../x") and whatever links lead there: symbolic links followed, a
// dangling one to the file it would create, hard links by their inode.

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>

namespace tessaly::util {

struct FileIdentity {
    enum class Kind {
        File,    // a regular file or a folder is there: its device and inode
        Pipe,    // a FIFO or a socket is there: its device and inode
        Device,  // a character or block device is there (/dev/null): its device and inode
        Place,   // nothing is there yet: its folder's device and inode, and its name in the folder
        Text,    // not even its folder is there: its absolute, lexically normal text
    };
    Kind kind = Kind::Text;
    dev_t device = 0;
    ino_t inode = 0;
    std::string name;

    bool operator==(const FileIdentity&) const = default;
};

struct ResolvedName {
    // The name of the file itself: the symbolic links at the end of the
    // name followed, a dangling one too; the name itself when it is no link.
    // Its folders are left to the system, which resolves them physically.
    std::filesystem::path path;
    FileIdentity identity;
};

[[nodiscard]] ResolvedName resolve_name(const std::filesystem::path& name);

// The identity of what the open descriptor `fd` reads (standard input);
// nothing when it is not open.
[[nodiscard]] std::optional<FileIdentity> identify_descriptor(int fd);

// The folder a name is in: its parent, or "." for a bare name.
[[nodiscard]] std::filesystem::path folder_of(const std::filesystem::path& path);

}  // namespace tessaly::util
