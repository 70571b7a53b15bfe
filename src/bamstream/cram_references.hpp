#pragma once
// The places of this machine where htslib looks for the references of a
// CRAM input, and those where it may write while it reads one: by the "M5"
// checksum of each "@SQ" header line, in its cache (REF_CACHE, or a cache
// of its own) and in the entries of REF_PATH, then in the working folder;
// by the line's "UR" path, with the index files it reads or builds beside
// it. A run must never write over them.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bamstream/checksum_paths.hpp"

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

// A REF_PATH or cache template that htslib cannot work a place out of
// without running past its memory.
struct UnsafeTemplate {
    std::string variable;  // "REF_PATH", "REF_CACHE" or htslib's own cache
    std::string text;      // the template, or the whole variable when it cannot be split
    TemplateFault fault = TemplateFault::PastBuffer;
    std::string checksum;  // the one it was worked out for; none for a REF_PATH that cannot be split
};

struct ReferencePlaces {
    // In header order, without repeats; whether a file is there is left to
    // the caller.
    std::vector<std::filesystem::path> files;
    std::optional<UnsafeTemplate> unsafe;  // when set, `files` is incomplete
};

// The places of the references of a CRAM header (`header_text`): for each
// "@SQ" line with a checksum, its file in the cache (with its ".gzi"), in
// every entry of REF_PATH that is a folder or a URL of this machine, and in
// the working folder; then, for a line with a "UR", the file it names
// ("file:" taken off, a "##idx##" index or a ".fai" name read as htslib
// reads them) and the ".fai" and ".gzi" beside it.
[[nodiscard]] ReferencePlaces cram_reference_files(std::string_view header_text, const ReferenceSearch& search);

// The stop message for an unsafe template met for the input `input`.
[[nodiscard]] std::string unsafe_template_message(const UnsafeTemplate& unsafe, std::string_view input);

}  // namespace tessaly::bamstream
