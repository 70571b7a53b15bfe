/*
 * Handles the file-URL and path states. on_file and on_file_slash each take one slash or
 * backslash, on_file_host gathers a host or a drive letter, and on_path_start hands over to
 * on_path, which splits segments and resolves dot segments. A state that leaves a character to the
 * next state moves p_ back one so that state reads it. starts_query_or_fragment ends both kinds of
 * path.
 */
#include "bamstream/url_parser.hpp"

// File URLs and paths.

namespace tessaly::bamstream::url_detail {

bool Parser::on_file(char c, bool eof, bool /*slash*/) {
    // Set before any slash is seen, so a file URL whose host is never read keeps an empty host.
    url_.host = "";
    return slash_or_path(c, eof, State::FileSlash);
}

bool Parser::on_file_slash(char c, bool eof, bool /*slash*/) { return slash_or_path(c, eof, State::FileHost); }

bool Parser::slash_or_path(char c, bool eof, State after_slash) {
    if (!eof && (c == '/' || c == '\\')) {
        state_ = after_slash;
    } else {
        // Not a slash: the path begins here, read again in the path state.
        state_ = State::Path;
        --p_;
    }
    return true;
}

bool Parser::on_file_host(char c, bool eof, bool /*slash*/) {
    if (eof || c == '/' || c == '\\' || c == '?' || c == '#') {
        --p_;
        // A drive letter such as "C|" is no host: it stays in buffer_, and on_path stores it as
        // the first segment, written "C:".
        if (is_windows_drive_letter(buffer_)) {
            state_ = State::Path;  // the path state goes on with the buffer
        } else {
            if (!buffer_.empty()) {
                if (!set_host(buffer_)) return false;
                if (url_.host == "localhost") url_.host = "";
            }
            buffer_.clear();
            state_ = State::PathStart;
        }
    } else {
        buffer_ += c;
    }
    return true;
}

bool Parser::starts_query_or_fragment(char c, bool eof) {
    if (eof || (c != '?' && c != '#')) return false;
    if (c == '?') {
        url_.query = "";
        state_ = State::Query;
    } else {
        url_.fragment = "";
        state_ = State::Fragment;
    }
    return true;
}

bool Parser::on_path_start(char c, bool eof, bool /*slash*/) {
    if (url_.special()) {
        state_ = State::Path;
        // In a special scheme one '/' or '\' opening the path is consumed; any other character is
        // read again by the path state.
        if (eof || (c != '/' && c != '\\')) --p_;
        return true;
    }
    if (eof || starts_query_or_fragment(c, eof)) return true;
    state_ = State::Path;
    if (c != '/') --p_;
    return true;
}

bool Parser::on_path(char c, bool eof, bool slash) {
    if (eof || slash || c == '?' || c == '#') {
        // With path ["a", "b"], a final ".." drops "b" and then adds an empty segment, so the path
        // ends in an empty segment; before a slash nothing is added.
        if (is_double_dot(buffer_)) {
            url_.shorten_path();
            if (!slash) url_.path.emplace_back();
        } else if (is_single_dot(buffer_) && !slash) {
            url_.path.emplace_back();
        } else if (!is_single_dot(buffer_)) {
            if (url_.scheme == "file" && url_.path.empty() && is_windows_drive_letter(buffer_)) {
                buffer_[1] = ':';
            }
            url_.path.push_back(buffer_);
        }
        buffer_.clear();
        (void)starts_query_or_fragment(c, eof);
    } else {
        percent_encode(buffer_, c, EncodeSet::Path);
    }
    return true;
}

bool Parser::on_opaque_path(char c, bool eof, bool /*slash*/) {
    if (starts_query_or_fragment(c, eof)) return true;
    if (!eof) {
        percent_encode(*url_.opaque_path, c, EncodeSet::C0);
    }
    return true;
}

}  // namespace tessaly::bamstream::url_detail
