#pragma once
// Expansion of the alignment inputs: a name ending in ".fofn" is a list of
// inputs, one per line, which may name further lists.

#include <string>
#include <vector>

namespace tessaly::bamstream {

// The names that `name` expands to, in order. While an entry of the list
// ends in ".fofn", every entry that does not end in ".bam" is replaced by the
// lines of the file it names. A list that names itself, directly or through
// other lists, stops the run instead of growing without end. When `lists` is
// given, the name of every list read is appended to it.
[[nodiscard]] std::vector<std::string> fofn_reduce(const std::string& name,
                                                   std::vector<std::string>* lists = nullptr);

// One expansion step: an entry ending in ".bam" alone, otherwise the lines
// of the file it names (line feeds and a carriage return before them removed;
// no trimming; empty lines kept). Stops on a file that cannot be opened, read
// or that is not UTF-8 text.
[[nodiscard]] std::vector<std::string> sub_fofn_reduce(const std::string& entry);

}  // namespace tessaly::bamstream
