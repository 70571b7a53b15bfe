/*
 * Builds the message for a list that cannot be opened from the error's debug form, and stops the
 * run with that message.
 */
#include "bamstream/fofn_open.hpp"

#include "util/os_error.hpp"
#include "util/stop.hpp"

namespace tessaly::bamstream {

std::string fofn_open_failure_message(int error_number) {
    return "File not found for fofn input: " + util::os_error_debug(error_number);
}

void stop_fofn_open_failure(int error_number) { util::stop(fofn_open_failure_message(error_number)); }

}  // namespace tessaly::bamstream
