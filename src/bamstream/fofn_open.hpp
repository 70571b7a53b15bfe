#pragma once
// The stop for a list of inputs (".fofn") that cannot be opened, and the
// debug and display forms of an operating-system error that messages carry.

#include <string>
#include <string_view>

namespace tessaly::bamstream {

// The kind of an errno value as a word: NotFound, PermissionDenied, ...
[[nodiscard]] std::string_view os_error_kind(int error_number);

// Os { code: 2, kind: NotFound, message: "No such file or directory" }
[[nodiscard]] std::string os_error_debug(int error_number);

// No space left on device (os error 28)
[[nodiscard]] std::string os_error_display(int error_number);

// "File not found for fofn input: " and the error's debug form.
[[nodiscard]] std::string fofn_open_failure_message(int error_number);

// Stops the run (StopError) with `fofn_open_failure_message`.
[[noreturn]] void stop_fofn_open_failure(int error_number);

}  // namespace tessaly::bamstream
