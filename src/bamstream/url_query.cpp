/*
 * Gathers the query until '#' or the end, then percent-encodes it, and encodes the fragment one
 * character at a time.
 */
#include "bamstream/url_parser.hpp"

// The query and the fragment.

namespace tessaly::bamstream::url_detail {

bool Parser::on_query(char c, bool eof, bool /*slash*/) {
    if (eof || c == '#') {
        for (char b : buffer_) {
            // Special schemes also encode the apostrophe: "a b'" under http becomes "a%20b%27".
            percent_encode(*url_.query, b, url_.special() ? EncodeSet::SpecialQuery : EncodeSet::Query);
        }
        buffer_.clear();
        if (!eof) {
            url_.fragment = "";
            state_ = State::Fragment;
        }
    } else {
        buffer_ += c;
    }
    return true;
}

bool Parser::on_fragment(char c, bool eof, bool /*slash*/) {
    if (!eof) percent_encode(*url_.fragment, c, EncodeSet::Fragment);
    return true;
}

}  // namespace tessaly::bamstream::url_detail
