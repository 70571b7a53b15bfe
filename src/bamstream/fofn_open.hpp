#pragma once
// The stop for a list of inputs (".fofn") that cannot be opened.

#include <string>

namespace tessaly::bamstream {

// "File not found for fofn input: " and the error's debug form.
[[nodiscard]] std::string fofn_open_failure_message(int error_number);

// Stops the run (StopError) with `fofn_open_failure_message`.
[[noreturn]] void stop_fofn_open_failure(int error_number);

}  // namespace tessaly::bamstream
