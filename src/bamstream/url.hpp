#pragma once
// Recognises input names that are URLs and gives their normalised text, by
// the rules of the WHATWG URL standard's basic parser (no base URL). Covers
// what input names need: every scheme, credentials, domain, IPv4 and IPv6
// hosts, ports, dot segments, Windows drive letters in file URLs, query and
// fragment, with the standard's percent-encoding. A domain with non-ASCII
// characters (which would need IDNA processing) is not recognised.

#include <optional>
#include <string>
#include <string_view>

namespace tessaly::bamstream {

// The serialisation of `input` parsed as a URL, or nothing when it does not
// parse (no scheme, or a scheme followed by an invalid authority). A URL is
// text: bytes that are not valid UTF-8 make a file path, never a URL.
[[nodiscard]] std::optional<std::string> normalise_url(std::string_view input);

}  // namespace tessaly::bamstream
