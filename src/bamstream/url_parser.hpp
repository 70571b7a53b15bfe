#pragma once
// The URL parser's record and its state machine, one method per state; the
// states of each part of a URL are in a file of their own (url_authority,
// url_path, url_query). Internal to `normalise_url`.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "bamstream/url_text.hpp"

namespace tessaly::bamstream::url_detail {

// A parsed URL, in parts.
struct Url {
    std::string scheme;
    std::string username;
    std::string password;
    std::optional<std::string> host;
    std::optional<int> port;
    std::vector<std::string> path;
    std::optional<std::string> opaque_path;
    std::optional<std::string> query;
    std::optional<std::string> fragment;

    [[nodiscard]] bool special() const { return is_special(scheme); }

    void shorten_path() {
        if (scheme == "file" && path.size() == 1 && is_windows_drive_letter(path[0], true)) return;
        if (!path.empty()) path.pop_back();
    }

    [[nodiscard]] std::string serialise() const;
};

// Where the parser stands in the input.
enum class State {
    SchemeStart,
    Scheme,
    SpecialAuthoritySlashes,
    SpecialAuthorityIgnoreSlashes,
    PathOrAuthority,
    Authority,
    Host,
    Port,
    File,
    FileSlash,
    FileHost,
    PathStart,
    Path,
    OpaquePath,
    Query,
    Fragment,
};

class Parser {
public:
    explicit Parser(std::string input) : in_(std::move(input)) {}

    // The serialised URL, or nothing when the input is not a URL.
    [[nodiscard]] std::optional<std::string> run();

private:
    // Handles the character at `p_` in the current state; false when the
    // input cannot be a URL. `slash` is "/", or "\\" in a special scheme.
    [[nodiscard]] bool step(char c, bool eof, bool slash);
    [[nodiscard]] bool on_scheme_start(char c, bool eof, bool slash);
    [[nodiscard]] bool on_scheme(char c, bool eof, bool slash);
    [[nodiscard]] bool on_special_authority_slashes(char c, bool eof, bool slash);
    [[nodiscard]] bool on_special_authority_ignore_slashes(char c, bool eof, bool slash);
    [[nodiscard]] bool on_path_or_authority(char c, bool eof, bool slash);
    [[nodiscard]] bool on_authority(char c, bool eof, bool slash);
    [[nodiscard]] bool on_host(char c, bool eof, bool slash);
    [[nodiscard]] bool on_port(char c, bool eof, bool slash);
    [[nodiscard]] bool on_file(char c, bool eof, bool slash);
    [[nodiscard]] bool on_file_slash(char c, bool eof, bool slash);
    [[nodiscard]] bool on_file_host(char c, bool eof, bool slash);
    [[nodiscard]] bool on_path_start(char c, bool eof, bool slash);
    [[nodiscard]] bool on_path(char c, bool eof, bool slash);
    [[nodiscard]] bool on_opaque_path(char c, bool eof, bool slash);
    [[nodiscard]] bool on_query(char c, bool eof, bool slash);
    [[nodiscard]] bool on_fragment(char c, bool eof, bool slash);

    // A '?' or '#' (not at the end) starts the query or the fragment: true
    // when it did.
    [[nodiscard]] bool starts_query_or_fragment(char c, bool eof);
    // Either of file URLs' slashes: on to `after_slash`, or else the path.
    [[nodiscard]] bool slash_or_path(char c, bool eof, State after_slash);

    [[nodiscard]] char at(std::size_t i) const { return i < in_.size() ? in_[i] : '\0'; }
    [[nodiscard]] bool set_host(std::string_view text);

    std::string in_;
    std::size_t p_ = 0;
    Url url_;
    State state_ = State::SchemeStart;
    std::string buffer_;
    bool at_sign_seen_ = false;
    bool inside_brackets_ = false;
    bool password_token_seen_ = false;
};

}  // namespace tessaly::bamstream::url_detail
