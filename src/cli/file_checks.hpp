#pragma once
// Checks of the files a subcommand is given, made before any work starts.

#include <filesystem>
#include <string_view>

namespace tessaly::cli {

// True when the status of `path` can be read, following symbolic links: any
// kind of file counts, a directory too.
[[nodiscard]] bool something_exists_at(const std::filesystem::path& path);

// True when anything has the name `path` itself: a symbolic link too, even
// one that leads nowhere.
[[nodiscard]] bool name_is_taken(const std::filesystem::path& path);

// Logs `description: "path"` at info level when something exists at `path`.
// Otherwise logs `description does not exist: "path"` at error level and
// ends the process at once with status 66. Records carry `log_target`.
void check_file_exists(std::string_view log_target, std::string_view description, const std::filesystem::path& path);

}  // namespace tessaly::cli
