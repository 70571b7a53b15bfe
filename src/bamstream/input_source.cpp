#include "bamstream/input_source.hpp"

#include <sys/stat.h>

#include <cerrno>

#include "bamstream/url.hpp"
#include "bamstream/url_text.hpp"
#include "util/debug_form.hpp"
#include "util/os_error.hpp"

namespace tessaly::bamstream {

namespace {

// A file URL of this machine: its host is empty ("localhost" normalises so).
constexpr std::string_view LOCAL_FILE_URL = "file:///";
constexpr std::string_view PRELOAD = "preload:";

bool starts_with_any_case(std::string_view text, std::string_view lower_case_prefix) {
    if (text.size() < lower_case_prefix.size()) return false;
    for (std::size_t i = 0; i < lower_case_prefix.size(); ++i) {
        if (url_detail::lower(text[i]) != lower_case_prefix[i]) return false;
    }
    return true;
}

bool is_local_file(const std::string& text) {
    struct stat status {};
    return !text.empty() && ::stat(text.c_str(), &status) == 0;
}

}  // namespace

namespace detail {

std::optional<std::string> file_url_path(std::string_view url) {
    if (!url.starts_with(LOCAL_FILE_URL)) return std::nullopt;
    // The path runs from the "/" after the empty host up to a query or a
    // fragment, which name no part of a file.
    const std::string_view path = url.substr(LOCAL_FILE_URL.size() - 1);
    return url_detail::percent_decode(path.substr(0, path.find_first_of("?#")));
}

}  // namespace detail

InputSource classify_input(const std::filesystem::path& name) {
    using Kind = InputSource::Kind;
    const std::string& text = name.native();
    if (names_standard_input(name)) return {Kind::StandardInput, "-", "-", {}};
    if (is_local_file(text)) return {Kind::File, text, util::display_path(name), name};
    // htslib reads what follows "preload:" into memory before reading it:
    // the same content, read here from what the rest names, exactly as it
    // stands ("preload:a.bam " reads "a.bam "). Only before the prefix are
    // spaces and controls ignored, as in a URL.
    const std::string_view from_scheme = url_detail::without_leading_controls(text);
    if (starts_with_any_case(from_scheme, PRELOAD)) {
        InputSource source = classify_input(std::string(from_scheme.substr(PRELOAD.size())));
        source.shown = std::string(PRELOAD) + source.shown;
        return source;
    }
    const std::optional<std::string> url = normalise_url(text);
    const std::string shown = url ? *url : util::display_path(name);
    if (!url) return {Kind::Missing, text, shown, {}};
    if (std::optional<std::string> path = detail::file_url_path(*url)) {
        // No file has a NUL in its name; the system would read the name up to it.
        if (path->find('\0') != std::string::npos) return {Kind::Missing, text, shown, {}};
        return {Kind::File, *path, shown, std::move(*path)};
    }
    return {Kind::Url, *url, shown, {}};
}

bool names_standard_input(const std::filesystem::path& name) {
    return name.native() == "-" || name.native() == "/dev/stdin";
}

std::string unable_to_open(const InputSource& source, int error) {
    const std::string failure = "unable to open SAM/BAM/CRAM file at " + source.shown;
    // htslib gives ENOEXEC for content it does not know.
    return error != 0 && error != ENOEXEC ? failure + ": " + util::os_error_text(error) : failure;
}

std::string not_found(const InputSource& source) { return "file not found: " + source.shown; }

}  // namespace tessaly::bamstream
