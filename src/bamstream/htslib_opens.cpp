#include "bamstream/htslib_opens.hpp"

#include <htslib/hfile.h>

#include "bamstream/url_text.hpp"

namespace tessaly::bamstream {

namespace {

// htslib's reading of a scheme: 2 to 11 letters, digits, "+", "-" or "."
// before a ":", in lower case; a single letter is a drive ("C:").
std::optional<std::string> scheme_of(std::string_view name) {
    constexpr std::size_t LONGEST = 11;
    std::string scheme;
    for (const char c : name.substr(0, LONGEST + 1)) {
        if (c == ':') return scheme.size() >= 2 ? std::optional(scheme) : std::nullopt;
        if (!url_detail::is_alpha(c) && !url_detail::is_digit(c) && c != '+' && c != '-' && c != '.') break;
        scheme += url_detail::lower(c);
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> file_htslib_opens(std::string_view name) {
    const std::optional<std::string> scheme = scheme_of(name);
    if (!scheme) {
        if (name == "-") return std::nullopt;
        return std::string(name);
    }
    if (*scheme == "file") {
        // Only these two forms; any other "file:" URL fails to open.
        if (name.starts_with("file://localhost/")) return std::string(name.substr(16));
        if (name.starts_with("file:///")) return std::string(name.substr(7));
        return std::nullopt;
    }
    if (*scheme == "preload") return file_htslib_opens(name.substr(8));
    if (*scheme == "data") return std::nullopt;
    if (hisremote(std::string(name).c_str()) != 0) return std::nullopt;
    return std::string(name);
}

}  // namespace tessaly::bamstream
