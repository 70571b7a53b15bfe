#pragma once
// Which file of this machine htslib opens for a name it is handed (its
// hopen): a name with no URL scheme is a file; "file:" URLs name a file by
// their path; "preload:" opens exactly what follows it; a scheme that
// htslib does not know is tried as a file of that name.

#include <optional>
#include <string>
#include <string_view>

namespace tessaly::bamstream {

// The file htslib opens for `name`; nothing for a remote URL, for data in
// the name itself ("data:") and for standard input ("-").
[[nodiscard]] std::optional<std::string> file_htslib_opens(std::string_view name);

}  // namespace tessaly::bamstream
