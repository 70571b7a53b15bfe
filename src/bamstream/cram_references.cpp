#include "bamstream/cram_references.hpp"

#include <algorithm>
#include <string>

namespace tessaly::bamstream {

namespace {

constexpr std::string_view SEQUENCE_LINE = "@SQ\t";
constexpr std::string_view URI_TAG = "UR:";
constexpr std::string_view FILE_SCHEME = "file:";

void add_once(std::vector<std::filesystem::path>& files, std::filesystem::path file) {
    if (std::find(files.begin(), files.end(), file) == files.end()) files.push_back(std::move(file));
}

// The first "UR" value of one "@SQ" line, as it stands up to the next tab.
std::string_view uri_of(std::string_view line) {
    for (std::size_t start = 0; start <= line.size();) {
        const std::size_t end = std::min(line.find('\t', start), line.size());
        const std::string_view field = line.substr(start, end - start);
        if (field.starts_with(URI_TAG)) return field.substr(URI_TAG.size());
        start = end + 1;
    }
    return {};
}

}  // namespace

std::vector<std::filesystem::path> cram_reference_files(std::string_view header_text) {
    std::vector<std::filesystem::path> files;
    for (std::size_t start = 0; start < header_text.size();) {
        const std::size_t end = std::min(header_text.find('\n', start), header_text.size());
        const std::string_view line = header_text.substr(start, end - start);
        start = end + 1;
        if (!line.starts_with(SEQUENCE_LINE)) continue;
        std::string_view uri = uri_of(line);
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
