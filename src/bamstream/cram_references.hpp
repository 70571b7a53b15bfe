#pragma once
// The local files a CRAM input reads its reference from, as htslib finds
// them: by the "M5" checksum of each "@SQ" header line in its local cache
// (REF_CACHE) and in the folders of REF_PATH, and by the line's "UR" path. A
// run must never write over them.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tessaly::bamstream {

// Where htslib looks for a reference by its checksum.
struct ReferenceSearch {
    std::string ref_path;   // REF_PATH; empty when unset
    std::string ref_cache;  // REF_CACHE; empty when unset
    // The cache htslib keeps of its own when neither is set:
    // "$XDG_CACHE_HOME/hts-ref/%2s/%2s/%s" or "$HOME/.cache/hts-ref/%2s/%2s/%s", ...
    std::string default_cache;

    // As the environment sets it.
    [[nodiscard]] static ReferenceSearch from_environment();
};

// The files that may hold the references of a CRAM header: for each "@SQ"
// line, the files its "M5" checksum names in the local places `search`
// gives (REF_PATH's URLs are not files), then its "UR" path ("file:"
// removed, as htslib removes it) followed by the names of its index files
// (".fai", and ".gzi" for a compressed reference); in header order, without
// repeats. Whether a file is there is left to the caller.
[[nodiscard]] std::vector<std::filesystem::path> cram_reference_files(std::string_view header_text,
                                                                      const ReferenceSearch& search);

namespace detail {
// htslib's expansion of a search template for a checksum: "%s" is the rest of
// the checksum, "%Ns" its next N characters; what is left of it follows the
// template after a "/" ("/refs/%2s/%s" gives "/refs/ab/cdef...").
[[nodiscard]] std::string expand_search_template(std::string_view search_template, std::string_view checksum);

// The local folders of a REF_PATH: its ":"-separated entries, without those
// that are URLs ("https://...", whose ":" does not separate) and empty ones.
[[nodiscard]] std::vector<std::string> local_search_entries(std::string_view ref_path);
}  // namespace detail

}  // namespace tessaly::bamstream
