#include "bamstream/cram_references.hpp"

#include <algorithm>
#include <cstdlib>

#include "bamstream/url_text.hpp"

namespace tessaly::bamstream {

namespace {

constexpr std::string_view SEQUENCE_LINE = "@SQ\t";
constexpr std::string_view URI_TAG = "UR:";
constexpr std::string_view CHECKSUM_TAG = "M5:";
constexpr std::string_view FILE_SCHEME = "file:";

void add_once(std::vector<std::filesystem::path>& files, std::filesystem::path file) {
    if (std::find(files.begin(), files.end(), file) == files.end()) files.push_back(std::move(file));
}

// The first value of `tag` in one "@SQ" line, as it stands up to the next tab.
std::string_view tag_value(std::string_view line, std::string_view tag) {
    for (std::size_t start = 0; start <= line.size();) {
        const std::size_t end = std::min(line.find('\t', start), line.size());
        const std::string_view field = line.substr(start, end - start);
        if (field.starts_with(tag)) return field.substr(tag.size());
        start = end + 1;
    }
    return {};
}

std::string variable(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// The characters a URL scheme is made of.
bool is_scheme(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return url_detail::is_alpha(c) || url_detail::is_digit(c) || c == '+' || c == '-' || c == '.';
    });
}

}  // namespace

namespace detail {

std::string expand_search_template(std::string_view search_template, std::string_view checksum) {
    std::string path;
    std::size_t at = 0;
    while (at < search_template.size()) {
        const char c = search_template[at];
        if (c != '%') {
            path += c;
            ++at;
            continue;
        }
        std::size_t digits_end = at + 1;
        while (digits_end < search_template.size() && search_template[digits_end] >= '0' &&
               search_template[digits_end] <= '9') {
            ++digits_end;
        }
        if (digits_end >= search_template.size() || search_template[digits_end] != 's') {
            // no conversion: the "%" stands for itself, with the character after it
            path += search_template.substr(at, 2);
            at += 2;
            continue;
        }
        const std::string_view digits = search_template.substr(at + 1, digits_end - at - 1);
        std::size_t count = checksum.size();
        if (!digits.empty())
            count = std::min<std::size_t>(std::strtoul(std::string(digits).c_str(), nullptr, 10), count);
        path += checksum.substr(0, count);
        checksum.remove_prefix(count);
        at = digits_end + 1;
    }
    if (!checksum.empty()) {
        if (!path.empty() && path.back() != '/') path += '/';
        path += checksum;
    }
    return path;
}

std::vector<std::string> local_search_entries(std::string_view ref_path) {
    std::vector<std::string> entries;
    std::size_t start = 0;
    while (start <= ref_path.size()) {
        std::size_t end = std::min(ref_path.find(':', start), ref_path.size());
        const std::string_view entry = ref_path.substr(start, end - start);
        // "https://host/%s" is one entry: it runs on to the next ":".
        if (is_scheme(entry) && ref_path.substr(end).starts_with("://")) {
            end = std::min(ref_path.find(':', end + 3), ref_path.size());
        } else if (!entry.empty()) {
            entries.emplace_back(entry);
        }
        start = end + 1;
    }
    return entries;
}

}  // namespace detail

ReferenceSearch ReferenceSearch::from_environment() {
    ReferenceSearch search{variable("REF_PATH"), variable("REF_CACHE"), {}};
    // htslib's own cache, where it keeps what it fetches when no REF_PATH is set.
    for (const auto& [name, below] : {std::pair{"XDG_CACHE_HOME", ""}, std::pair{"HOME", "/.cache"},
                                      std::pair{"TMPDIR", ""}, std::pair{"TEMP", ""}}) {
        const std::string base = variable(name);
        if (base.empty()) continue;
        search.default_cache = base + below + "/hts-ref/%2s/%2s/%s";
        return search;
    }
    search.default_cache = "/tmp/hts-ref/%2s/%2s/%s";
    return search;
}

std::vector<std::filesystem::path> cram_reference_files(std::string_view header_text, const ReferenceSearch& search) {
    // htslib keeps a cache of its own only when neither variable is set.
    const std::string cache = !search.ref_cache.empty() ? search.ref_cache
                              : search.ref_path.empty() ? search.default_cache
                                                        : std::string();
    const std::vector<std::string> folders = detail::local_search_entries(search.ref_path);
    std::vector<std::filesystem::path> files;
    for (std::size_t start = 0; start < header_text.size();) {
        const std::size_t end = std::min(header_text.find('\n', start), header_text.size());
        const std::string_view line = header_text.substr(start, end - start);
        start = end + 1;
        if (!line.starts_with(SEQUENCE_LINE)) continue;
        if (const std::string_view checksum = tag_value(line, CHECKSUM_TAG); !checksum.empty()) {
            if (!cache.empty()) add_once(files, detail::expand_search_template(cache, checksum));
            for (const std::string& folder : folders) add_once(files, detail::expand_search_template(folder, checksum));
        }
        std::string_view uri = tag_value(line, URI_TAG);
        if (uri.starts_with(FILE_SCHEME)) uri.remove_prefix(FILE_SCHEME.size());
        if (uri.empty()) continue;
        const std::string reference(uri);
        add_once(files, reference);
        add_once(files, reference + ".fai");
        add_once(files, reference + ".gzi");
    }
    return files;
}

}  // namespace tessaly::bamstream
