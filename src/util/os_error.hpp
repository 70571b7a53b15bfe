#pragma once
// The texts of operating-system errors (errno values), safe to build from
// any thread.

#include <string>
#include <string_view>

namespace tessaly::util {

// The system's message: "No such file or directory".
[[nodiscard]] std::string os_error_text(int error_number);

// The kind of an errno value as a word: NotFound, PermissionDenied, ...
[[nodiscard]] std::string_view os_error_kind(int error_number);

// Os { code: 2, kind: NotFound, message: "No such file or directory" }
[[nodiscard]] std::string os_error_debug(int error_number);

// No space left on device (os error 28)
[[nodiscard]] std::string os_error_display(int error_number);

}  // namespace tessaly::util
