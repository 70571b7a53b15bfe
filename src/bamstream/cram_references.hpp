#pragma once
// The local files a CRAM input reads its reference from, as htslib finds
// them by the "UR" field of each "@SQ" header line: a run must never write
// over them. (Look-ups by checksum in REF_PATH and REF_CACHE are not
// followed.)

#include <filesystem>
#include <string_view>
#include <vector>

namespace tessaly::bamstream {

// Every "UR" path of the header text's "@SQ" lines ("file:" removed, as
// htslib removes it), each followed by the names of its index files (".fai",
// and ".gzi" for a compressed reference), in header order, without repeats.
// Whether a file is there is left to the caller.
[[nodiscard]] std::vector<std::filesystem::path> cram_reference_files(std::string_view header_text);

}  // namespace tessaly::bamstream
