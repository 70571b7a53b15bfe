/*
 * Implements the parser driver, URL serialisation and the public entry point. `normalise_url`
 * rejects invalid UTF-8, trims surrounding controls, removes tabs and line breaks, and hands the
 * text to `Parser::run`. `run` feeds one character at a time, plus one end-of-input step, to
 * `step`, which dispatches on `state_` to the per-state handlers. A handler may move `p_` back so
 * that characters are read again under a new state. When the input is consumed, the fields
 * gathered in `url_` are serialised.
 */
#include "bamstream/url.hpp"

#include "bamstream/url_parser.hpp"
#include "util/debug_form.hpp"

namespace tessaly::bamstream {

namespace url_detail {

// Writes "//" and the authority whenever a host is set, even an empty one, and writes credentials
// only when one of them is non-empty.
std::string Url::serialise() const {
    std::string out = scheme + ":";
    if (host) {
        out += "//";
        if (!username.empty() || !password.empty()) {
            out += username;
            if (!password.empty()) {
                out += ':';
                out += password;
            }
            out += '@';
        }
        out += *host;
        // The port handler stores a port only when it differs from the scheme's default.
        if (port) {
            out += ':';
            out += std::to_string(*port);
        }
    }
    if (opaque_path) {
        out += *opaque_path;
    } else {
        // Without a host, a path whose first segment is empty would print "//" and read back as an
        // authority. The "/." keeps it a path, so segments {"", "x"} print as "/.//x".
        if (!host && path.size() > 1 && path[0].empty()) out += "/.";
        for (const auto& segment : path) {
            out += '/';
            out += segment;
        }
    }
    if (query) {
        out += '?';
        out += *query;
    }
    if (fragment) {
        out += '#';
        out += *fragment;
    }
    return out;
}

std::optional<std::string> Parser::run() {
    // `p_` is unsigned: a handler stepping back from 0 wraps it to the maximum value, and `++p_`
    // returns it to 0.
    for (p_ = 0;; ++p_) {
        const char c = at(p_);
        const bool eof = p_ >= in_.size();
        // A backslash counts as a slash only for special schemes.
        const bool slash = c == '/' || (url_.special() && c == '\\');
        if (!step(c, eof, slash)) return std::nullopt;
        // A state may step back before the start, to be read again from 0.
        if (p_ != static_cast<std::size_t>(-1) && p_ >= in_.size()) break;
    }
    return url_.serialise();
}

// Returning false means the text is not a URL, and `run` gives nothing.
bool Parser::step(char c, bool eof, bool slash) {
    switch (state_) {
        case State::SchemeStart:
            return on_scheme_start(c, eof, slash);
        case State::Scheme:
            return on_scheme(c, eof, slash);
        case State::SpecialAuthoritySlashes:
            return on_special_authority_slashes(c, eof, slash);
        case State::SpecialAuthorityIgnoreSlashes:
            return on_special_authority_ignore_slashes(c, eof, slash);
        case State::PathOrAuthority:
            return on_path_or_authority(c, eof, slash);
        case State::Authority:
            return on_authority(c, eof, slash);
        case State::Host:
            return on_host(c, eof, slash);
        case State::Port:
            return on_port(c, eof, slash);
        case State::File:
            return on_file(c, eof, slash);
        case State::FileSlash:
            return on_file_slash(c, eof, slash);
        case State::FileHost:
            return on_file_host(c, eof, slash);
        case State::PathStart:
            return on_path_start(c, eof, slash);
        case State::Path:
            return on_path(c, eof, slash);
        case State::OpaquePath:
            return on_opaque_path(c, eof, slash);
        case State::Query:
            return on_query(c, eof, slash);
        case State::Fragment:
            return on_fragment(c, eof, slash);
    }
    return false;
}

bool Parser::set_host(std::string_view text) {
    auto host = parse_host(text, url_.special());
    if (!host) return false;
    url_.host = std::move(*host);
    return true;
}

}  // namespace url_detail

std::optional<std::string> normalise_url(std::string_view input) {
    // Text that is not valid UTF-8 is never treated as a URL.
    if (!util::is_valid_utf8(input)) return std::nullopt;
    // Leading and trailing C0 controls and spaces go; tabs and line breaks
    // inside are ignored.
    input = url_detail::without_surrounding_controls(input);
    std::string cleaned;
    cleaned.reserve(input.size());
    for (char c : input) {
        if (c != '\t' && c != '\n' && c != '\r') cleaned += c;
    }
    // Removing tabs and line breaks before parsing means they never reach a state handler.
    return url_detail::Parser(std::move(cleaned)).run();
}

}  // namespace tessaly::bamstream
