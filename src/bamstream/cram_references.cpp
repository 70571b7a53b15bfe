#include "bamstream/cram_references.hpp"

#include <limits.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <unordered_set>

#include <fmt/format.h>

#include "bamstream/htslib_opens.hpp"
#include "util/debug_form.hpp"

namespace tessaly::bamstream {

namespace {

constexpr std::string_view SEQUENCE_LINE = "@SQ\t";
constexpr std::string_view URI_TAG = "UR:";
constexpr std::string_view CHECKSUM_TAG = "M5:";
constexpr std::string_view FILE_PREFIX = "file:";
constexpr std::string_view INDEX_DELIMITER = "##idx##";
constexpr std::string_view INDEX = ".fai";
constexpr std::string_view BGZF_INDEX = ".gzi";
// Where htslib fetches a reference by its checksum when REF_PATH is unset.
constexpr std::string_view DEFAULT_REF_PATH = "https://www.ebi.ac.uk/ena/cram/md5/%s";
constexpr std::string_view OWN_CACHE = "htslib's own cache";

// The places in header order, each once.
class PlaceList {
public:
    void add(std::string place) {
        if (!place.empty() && seen_.insert(place).second) files_.emplace_back(std::move(place));
    }
    void add(const std::optional<std::string>& place) {
        if (place) add(*place);
    }
    // A place that htslib opens through its own naming rules.
    void add_opened(std::string_view name) { add(file_htslib_opens(name)); }
    [[nodiscard]] std::vector<std::filesystem::path> take() && { return std::move(files_); }

private:
    std::vector<std::filesystem::path> files_;
    std::unordered_set<std::string> seen_;
};

// The first value of `tag` in one "@SQ" line, as it stands up to the next
// tab; nothing when the line has no such tag.
std::optional<std::string_view> tag_value(std::string_view line, std::string_view tag) {
    for (std::size_t start = 0; start <= line.size();) {
        const std::size_t end = std::min(line.find('\t', start), line.size());
        const std::string_view field = line.substr(start, end - start);
        if (field.starts_with(tag)) return field.substr(tag.size());
        start = end + 1;
    }
    return std::nullopt;
}

std::string variable(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// One entry of REF_PATH as htslib looks in it: a folder whose file it
// reads directly, or a URL it opens through its own naming rules (a
// "URL=" entry may well name a file of this machine).
struct SearchEntry {
    std::string_view text;
    bool url = false;
};

SearchEntry search_entry(std::string_view entry) {
    if (entry.starts_with('|')) entry.remove_prefix(1);
    if (entry.starts_with(URL_PREFIX)) return {entry.substr(URL_PREFIX.size()), true};
    return {entry, is_remote_url(entry)};
}

// One digit at most after a "%" in a URL, so that percent escapes stay.
constexpr std::size_t URL_DIGITS = 1;
constexpr std::size_t FOLDER_DIGITS = INT_MAX;

// The places of one checksum, or the template that htslib cannot fill in safely.
std::optional<UnsafeTemplate> add_checksum_places(PlaceList& places, std::string_view checksum,
                                                  const std::vector<std::string>& entries, std::string_view cache,
                                                  std::string_view cache_variable) {
    if (!cache.empty()) {
        const ChecksumPath cached = expand_cache_template(cache, checksum);
        if (cached.fault != TemplateFault::None) {
            return UnsafeTemplate{std::string(cache_variable), std::string(cache), cached.fault, std::string(checksum)};
        }
        if (cached.path) {
            // Looked at and written by its name, read through htslib's.
            places.add(*cached.path);
            places.add_opened(*cached.path);
            places.add_opened(*cached.path + std::string(BGZF_INDEX));
        }
    }
    for (const std::string& text : entries) {
        const SearchEntry entry = search_entry(text);
        const ChecksumPath found = expand_search_entry(entry.text, checksum, entry.url ? URL_DIGITS : FOLDER_DIGITS);
        if (found.fault != TemplateFault::None) {
            return UnsafeTemplate{"REF_PATH", text, found.fault, std::string(checksum)};
        }
        if (!found.path) continue;
        if (entry.url) {
            places.add_opened(*found.path);
        } else {
            places.add(*found.path);
        }
    }
    return std::nullopt;
}

// The reference a "UR" names, with the index files htslib reads, or builds
// when the ".fai" is missing (the ".gzi" of a compressed reference too).
void add_uri_places(PlaceList& places, std::string_view uri) {
    if (uri.starts_with(FILE_PREFIX)) uri.remove_prefix(FILE_PREFIX.size());
    if (uri.empty()) return;
    std::string reference(uri);
    std::string index = reference + std::string(INDEX);
    if (const std::size_t delimiter = uri.find(INDEX_DELIMITER); delimiter != std::string_view::npos) {
        reference = uri.substr(0, delimiter);
        index = uri.substr(delimiter + INDEX_DELIMITER.size());
    } else if (uri.size() > INDEX.size() && uri.ends_with(INDEX)) {
        reference = uri.substr(0, uri.size() - INDEX.size());
        index = uri;
    }
    places.add_opened(reference);
    places.add_opened(index);
    places.add_opened(reference + std::string(INDEX));
    places.add_opened(reference + std::string(BGZF_INDEX));
}

}  // namespace

ReferenceSearch ReferenceSearch::from_environment() {
    ReferenceSearch search{variable("REF_PATH"), variable("REF_CACHE"), {}};
    // htslib's own cache, where it keeps what it fetches when no REF_PATH is
    // set; its name is cut to what fits its buffer, as htslib cuts it.
    std::string base = "/tmp";
    for (const auto& [name, below] : {std::pair{"XDG_CACHE_HOME", ""}, std::pair{"HOME", "/.cache"},
                                      std::pair{"TMPDIR", ""}, std::pair{"TEMP", ""}}) {
        if (const std::string value = variable(name); !value.empty()) {
            base = value + below;
            break;
        }
    }
    search.default_cache = (base + "/hts-ref/%2s/%2s/%s").substr(0, PATH_MAX - 1);
    return search;
}

ReferencePlaces cram_reference_files(std::string_view header_text, const ReferenceSearch& search) {
    // htslib keeps a cache of its own only when neither variable is set.
    const bool own_cache = search.ref_cache.empty() && search.ref_path.empty();
    const std::string_view cache = own_cache ? std::string_view(search.default_cache) : search.ref_cache;
    const std::string_view cache_variable = own_cache ? OWN_CACHE : "REF_CACHE";
    const std::string_view ref_path = search.ref_path.empty() ? DEFAULT_REF_PATH : search.ref_path;
    std::optional<std::vector<std::string>> entries;  // split when a checksum needs them

    PlaceList places;
    for (std::size_t start = 0; start < header_text.size();) {
        const std::size_t end = std::min(header_text.find('\n', start), header_text.size());
        const std::string_view line = header_text.substr(start, end - start);
        start = end + 1;
        if (!line.starts_with(SEQUENCE_LINE)) continue;
        if (const std::optional<std::string_view> checksum = tag_value(line, CHECKSUM_TAG)) {
            if (!entries) entries = split_search_path(ref_path);
            if (!entries) {
                return {std::move(places).take(),
                        UnsafeTemplate{"REF_PATH", std::string(ref_path), TemplateFault::Unsplittable, std::string()}};
            }
            if (auto unsafe = add_checksum_places(places, *checksum, *entries, cache, cache_variable)) {
                return {std::move(places).take(), std::move(unsafe)};
            }
        }
        if (const std::optional<std::string_view> uri = tag_value(line, URI_TAG)) add_uri_places(places, *uri);
    }
    return {std::move(places).take(), std::nullopt};
}

std::string unsafe_template_message(const UnsafeTemplate& unsafe, std::string_view input) {
    const std::string start = fmt::format("Cannot look for the references of the input {}", util::debug_string(input));
    if (unsafe.fault == TemplateFault::Unsplittable) {
        return fmt::format(
            "{} with REF_PATH {}: htslib would run past its memory splitting it into entries (an http, https or "
            "ftp entry that ends it needs more than one character after its host, as in \"https://host/%s\")",
            start, util::debug_string(unsafe.text));
    }
    const std::string what = unsafe.variable == "REF_PATH" ? "the REF_PATH entry" : unsafe.variable;
    std::string_view reason;
    switch (unsafe.fault) {
        case TemplateFault::NegativeCount:
            reason = "a \"%\" with a negative count";
            break;
        case TemplateFault::PastEnd:
            reason = "a \"%\" at its end that is no \"%s\" or \"%Ns\"";
            break;
        default:
            reason = "a \"%Ns\" that takes more than htslib makes room for, or a \"%\" that is no \"%s\" or \"%Ns\"";
            break;
    }
    return fmt::format(
        "{} with {} {}: htslib would run past its memory putting the checksum {} into it ({}); write \"%s\" or "
        "\"%Ns\" with a small N, and no other \"%\"",
        start, what, util::debug_string(unsafe.text), util::debug_string(unsafe.checksum), reason);
}

}  // namespace tessaly::bamstream
