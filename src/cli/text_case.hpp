#pragma once
// Unicode letter case of short option texts (log level, quality level).
//
// Each character is mapped with the C library's Unicode case tables (the
// C.UTF-8 locale, which glibc always provides), plus the common mappings that
// turn one character into several ("ß" upper-cases to "SS", "ﬁ" to "FI", "İ"
// lower-cases to "i̇") and the final form of sigma. Left out: the Greek
// letters with iota subscript, whose upper case is two letters, and the
// language-specific rules (Turkish, Lithuanian). Without the C.UTF-8 locale
// only ASCII letters change. Bytes that are not valid UTF-8 are kept as they are.

#include <string>
#include <string_view>

namespace tessaly::cli {

[[nodiscard]] std::string to_lower(std::string_view text);
[[nodiscard]] std::string to_upper(std::string_view text);

}  // namespace tessaly::cli
