#pragma once
// The names htslib makes of a reference's checksum ("M5") to look for a
// CRAM's reference on this machine, worked out exactly as htslib 1.16
// works them out, byte for byte, and whether it can work them out without
// reading or writing past the memory it has for them: with some templates
// it does ("%-2s", a "%123s" longer than its buffer, a lone "%" at the
// end), and then it crashes or reads other memory. A run refuses those
// rather than hand them to it.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessaly::bamstream {

// Why htslib cannot work out a name safely.
enum class TemplateFault {
    None,
    NegativeCount,  // a "%-Ns": htslib copies a count that wraps to a huge one
    PastBuffer,     // htslib writes past the buffer it took for the name
    PastEnd,        // htslib reads on past the end of the template
    Unsplittable,   // htslib runs past its memory splitting REF_PATH into entries
};

// A name worked out of a template and a checksum, or the fault that keeps
// htslib from working it out safely.
struct ChecksumPath {
    std::optional<std::string> path;  // nothing when htslib gives up (a name too long) or on a fault
    TemplateFault fault = TemplateFault::None;
};

// A REF_PATH entry with the checksum put in, as htslib's search does: "%s"
// takes the rest of the checksum, "%Ns" (at most `max_digits` digits: one
// for URLs, any number for folders) its next N characters, and what is left
// of the checksum follows after a "/"; an entry "." (or "./") or a checksum
// that starts with "/" gives the checksum alone.
[[nodiscard]] ChecksumPath expand_search_entry(std::string_view entry, std::string_view checksum,
                                               std::size_t max_digits);

// The REF_CACHE template (or htslib's own cache) with the checksum put in,
// as htslib's cache does: the same conversions, within a name of at most
// PATH_MAX bytes (longer: no name).
[[nodiscard]] ChecksumPath expand_cache_template(std::string_view cache_template, std::string_view checksum);

// The prefix that marks a REF_PATH entry as a name htslib opens as it opens
// any file name, a URL or not.
inline constexpr std::string_view URL_PREFIX = "URL=";

// Whether a REF_PATH entry is one of the URLs htslib fetches (http, https,
// ftp), which it keeps whole when it splits REF_PATH.
[[nodiscard]] bool is_remote_url(std::string_view entry);

// A REF_PATH split into its entries as htslib splits it: at ":", "::"
// standing for a ":", URLs of http, https and ftp kept whole, empty
// entries dropped, and "./" (the working folder) always last. Nothing when
// htslib cannot split it without reading or writing past its memory (a URL
// entry with no "/" after its host, such as "http:" or "https://host").
[[nodiscard]] std::optional<std::vector<std::string>> split_search_path(std::string_view ref_path);

}  // namespace tessaly::bamstream
