#pragma once
// Expansion of the alignment inputs: a name ending in ".fofn" is a list of
// inputs, one per line, which may name further lists. A name is a path (any
// bytes) when given on the command line; a line of a list is UTF-8 text.

#include <filesystem>
#include <vector>

namespace tessaly::bamstream {

// The names that `name` expands to, in order. While an entry of the list
// ends in ".fofn", every entry that does not end in ".bam" is replaced by the
// lines of the file it names. A list that names itself, directly or through
// other lists, stops the run instead of growing without end. When `lists` is
// given, the name of every list read is appended to it.
[[nodiscard]] std::vector<std::filesystem::path> fofn_reduce(const std::filesystem::path& name,
                                                             std::vector<std::filesystem::path>* lists = nullptr);

// One expansion step: an entry ending in ".bam" alone, otherwise the lines
// of the file it names (line feeds and a carriage return before them removed;
// no trimming; empty lines kept). Stops on a file that cannot be opened, read
// or that is not UTF-8 text.
[[nodiscard]] std::vector<std::filesystem::path> sub_fofn_reduce(const std::filesystem::path& entry);

}  // namespace tessaly::bamstream
