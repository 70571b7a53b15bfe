#include "bamstream/input_source.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "bamstream/url.hpp"
#include "util/debug_form.hpp"
#include "util/os_error.hpp"

namespace tessaly::bamstream {

namespace {

constexpr std::string_view FILE_URL = "file://";

// The file htslib reads for a "file:" URL: the path of "file:///x" as it
// stands (htslib decodes no percent signs); none for another host.
std::optional<std::filesystem::path> file_of_url(const std::string& url) {
    if (!url.starts_with(FILE_URL) || url.size() == FILE_URL.size() || url[FILE_URL.size()] != '/') {
        return std::nullopt;
    }
    return std::filesystem::path(url.substr(FILE_URL.size()));
}

// htslib takes a name for a URL when a scheme and ":" come before any "/":
// "./" in front of a relative name with a ":" leaves it the file it is.
std::string as_file_for_htslib(const std::string& name) {
    if (name.front() == '/' || name.find(':') == std::string::npos) return name;
    return "./" + name;
}

}  // namespace

InputSource classify_input(const std::filesystem::path& name) {
    const std::string& text = name.native();
    if (text == "-" || text == "/dev/stdin") return {InputSource::Kind::StandardInput, "-", "-", std::nullopt};
    struct stat status {};
    if (!text.empty() && ::stat(text.c_str(), &status) == 0) {
        return {InputSource::Kind::LocalFile, as_file_for_htslib(text), util::display_path(name), name};
    }
    if (auto url = normalise_url(text)) {
        std::optional<std::filesystem::path> file = file_of_url(*url);
        return {InputSource::Kind::Url, *url, *url, std::move(file)};
    }
    return {InputSource::Kind::Missing, text, util::display_path(name), std::nullopt};
}

std::string unable_to_open(const InputSource& source, int error) {
    const std::string failure = "unable to open SAM/BAM/CRAM file at " + source.shown;
    // htslib gives ENOEXEC for content it does not know.
    return error != 0 && error != ENOEXEC ? failure + ": " + util::os_error_text(error) : failure;
}

std::optional<std::string> unreadable_input(const InputSource& source) {
    if (source.kind == InputSource::Kind::Missing) return "file not found: " + source.shown;
    if (!source.local_file) return std::nullopt;
    if (::faccessat(AT_FDCWD, source.local_file->c_str(), R_OK, AT_EACCESS) == 0) return std::nullopt;
    return unable_to_open(source, errno);
}

}  // namespace tessaly::bamstream
