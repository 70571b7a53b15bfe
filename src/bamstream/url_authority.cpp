/*
 * Handles the scheme and authority states of the URL parser. The scheme is collected lower-cased
 * in `buffer_` until ':', and the scheme then chooses the next state: file, special with slashes,
 * path-or-authority, or opaque path. The authority state buffers text up to its end, moving
 * everything before each '@' into username and password. It then rewinds `p_` so the host state
 * reads the rest again. The host ends at ':' outside brackets, which leads to the port. `buffer_`,
 * `at_sign_seen_`, `password_token_seen_` and `inside_brackets_` persist across calls, and a false
 * return means the text is not a URL.
 */
#include "bamstream/url_parser.hpp"

// The scheme and the authority: user, password, host and port.

namespace tessaly::bamstream::url_detail {

bool Parser::on_scheme_start(char c, bool eof, bool /*slash*/) {
    // A scheme must start with a letter, so "1x:y" is not a URL.
    if (eof || !is_alpha(c)) return false;
    buffer_ += lower(c);
    state_ = State::Scheme;
    return true;
}

bool Parser::on_scheme(char c, bool eof, bool /*slash*/) {
    // Scheme characters are lower-cased: "HTTP:" gives "http".
    if (!eof && (is_alpha(c) || is_digit(c) || c == '+' || c == '-' || c == '.')) {
        buffer_ += lower(c);
    } else if (c == ':' && !eof) {
        url_.scheme = std::move(buffer_);
        buffer_.clear();
        if (url_.scheme == "file") {
            state_ = State::File;
        } else if (url_.special()) {
            state_ = State::SpecialAuthoritySlashes;
        } else if (at(p_ + 1) == '/' && p_ + 1 < in_.size()) {
            state_ = State::PathOrAuthority;
            ++p_;
        } else {
            // With no slash after the scheme, as in "mailto:x", everything after the colon becomes
            // an opaque path.
            url_.opaque_path = "";
            state_ = State::OpaquePath;
        }
    } else {
        // A character not allowed in a scheme, or the end before any ':', means no scheme:
        // "my_file.bam" fails at '_'.
        return false;  // no scheme, and there is no base URL
    }
    return true;
}

bool Parser::on_special_authority_slashes(char c, bool /*eof*/, bool /*slash*/) {
    state_ = State::SpecialAuthorityIgnoreSlashes;
    // "//" is consumed whole. Otherwise the character is pushed back, so "http:/x" reads its '/'
    // again in the next state.
    if (c == '/' && at(p_ + 1) == '/')
        ++p_;
    else
        --p_;
    return true;
}

bool Parser::on_special_authority_ignore_slashes(char c, bool eof, bool /*slash*/) {
    // Any run of '/' and '\' is skipped, so "http:\\\\host" reaches the host.
    if (eof || (c != '/' && c != '\\')) {
        state_ = State::Authority;
        --p_;
    }
    return true;
}

bool Parser::on_path_or_authority(char c, bool eof, bool /*slash*/) {
    if (c == '/' && !eof) {
        state_ = State::Authority;
    } else {
        state_ = State::Path;
        --p_;
    }
    return true;
}

bool Parser::on_authority(char c, bool eof, bool slash) {
    if (c == '@' && !eof) {
        // A later '@' shows that the earlier one belonged to the credentials: "a@b@h" gives user
        // "a%40b".
        if (at_sign_seen_) buffer_.insert(0, "%40");
        at_sign_seen_ = true;
        for (char b : buffer_) {
            // Only the first ':' separates user and password. Later ones are encoded into the
            // password.
            if (b == ':' && !password_token_seen_) {
                password_token_seen_ = true;
                continue;
            }
            percent_encode(password_token_seen_ ? url_.password : url_.username, b, EncodeSet::Userinfo);
        }
        buffer_.clear();
    } else if (eof || slash || c == '?' || c == '#') {
        if (at_sign_seen_ && buffer_.empty()) return false;
        // This moves back over the buffered text and the terminator, so that the next `++p_` lands
        // on the first buffered character and the host state reads it again.
        p_ -= buffer_.size() + 1;
        buffer_.clear();
        state_ = State::Host;
    } else {
        buffer_ += c;
    }
    return true;
}

bool Parser::on_host(char c, bool eof, bool slash) {
    // A ':' between '[' and ']' belongs to an IPv6 address, not to a port.
    if (c == ':' && !eof && !inside_brackets_) {
        if (buffer_.empty()) return false;
        if (!set_host(buffer_)) return false;
        buffer_.clear();
        state_ = State::Port;
    } else if (eof || slash || c == '?' || c == '#') {
        --p_;
        if (url_.special() && buffer_.empty()) return false;
        if (!set_host(buffer_)) return false;
        buffer_.clear();
        state_ = State::PathStart;
    } else {
        if (c == '[') inside_brackets_ = true;
        if (c == ']') inside_brackets_ = false;
        buffer_ += c;
    }
    return true;
}

bool Parser::on_port(char c, bool eof, bool slash) {
    if (!eof && is_digit(c)) {
        buffer_ += c;
    } else if (eof || slash || c == '?' || c == '#') {
        if (!buffer_.empty()) {
            long port = 0;
            for (char d : buffer_) {
                // The range is checked after each digit, so long digit strings cannot overflow:
                // "65536" is rejected.
                port = port * 10 + (d - '0');
                if (port > 65535) return false;
            }
            if (default_port(url_.scheme) != static_cast<int>(port)) url_.port = port;
            buffer_.clear();
        }
        state_ = State::PathStart;
        --p_;
    } else {
        return false;
    }
    return true;
}

}  // namespace tessaly::bamstream::url_detail
