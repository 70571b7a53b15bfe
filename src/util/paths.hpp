#pragma once
// Output names derived from other names. Paths are split into components the
// POSIX way: a leading "/" is the root, repeated and trailing separators count
// as one, and "." is dropped except as the first component of a relative path.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tessaly::util {

// `path` with `suffix` appended to the text of its last component:
// "out/sample/" with ".breakpoints.bed" gives "out/sample.breakpoints.bed".
// Stops when the path is empty or its last component is not valid UTF-8.
[[nodiscard]] std::filesystem::path append_suffix_to_last(const std::filesystem::path& path, std::string_view suffix);

// When the last component's text ends with `extension` (bytes, case-sensitive,
// no dot required), replaces that ending and the one character before it by
// ".", `suffix`, "." and `extension`: "x.breakpoints.bed" with "bed" and
// "groups" gives "x.breakpoints.groups.bed". Any other path comes back
// unchanged. Stops when the path is empty, its last component is not valid
// UTF-8, or no single-byte character precedes the extension (a component that
// is exactly "bed" would otherwise name the derived file like its source).
[[nodiscard]] std::filesystem::path prepend_suffix_to_extension(const std::filesystem::path& path,
                                                                std::string_view extension, std::string_view suffix);

// The events file's name, derived from the per-breakpoint file's so that
// the two never share one: "x.breakpoints.bed" gives
// "x.breakpoints.groups.bed"; a name that does not end in "bed" gets
// ".groups.bed" appended ("x.txt" gives "x.txt.groups.bed").
[[nodiscard]] std::filesystem::path events_path_for(const std::filesystem::path& breakpoint_bed);

// True when `path` can only name a folder, whatever is there: it ends in
// "/", or its last component is "." or ".." ("out/", "out/.", "..").
[[nodiscard]] bool ends_as_folder(const std::filesystem::path& path);

namespace detail {

// One component of a path: its text and where it starts in the path's bytes.
struct PathComponent {
    std::string_view text;  // "/" for the root
    std::size_t offset = 0;
};

// The components of `path` in order (views into `path`).
[[nodiscard]] std::vector<PathComponent> path_components(std::string_view path);

// `path` with its last component replaced by `name`; `path` must have one.
[[nodiscard]] std::string replace_last_component(std::string_view path, std::string_view name);

}  // namespace detail

}  // namespace tessaly::util
