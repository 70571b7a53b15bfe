/*
 * Checks that a fofn open failure message carries the operating system error's code, kind and
 * text, that an error number with no known kind maps to "Uncategorized", and that stopping on such
 * a failure throws a StopError with that message.
 */
#include <gtest/gtest.h>

#include <cerrno>

#include "bamstream/fofn_open.hpp"
#include "util/os_error.hpp"
#include "util/stop.hpp"

namespace tessaly::bamstream {
namespace {

TEST(FofnOpenFailure, CarriesTheOperatingSystemError) {
    EXPECT_EQ(fofn_open_failure_message(ENOENT),
              "File not found for fofn input: Os { code: 2, kind: NotFound, message: \"No such file or directory\" }");
    EXPECT_EQ(fofn_open_failure_message(EACCES),
              "File not found for fofn input: Os { code: 13, kind: PermissionDenied, message: \"Permission denied\" }");
    EXPECT_EQ(util::os_error_kind(99999), "Uncategorized");
    try {
        stop_fofn_open_failure(ENOENT);
        // Reached only if the call returns instead of throwing, which fails the test.
        FAIL() << "no stop";
    } catch (const util::StopError& e) {
        EXPECT_EQ(std::string(e.what()), fofn_open_failure_message(ENOENT));
    }
}

}  // namespace
}  // namespace tessaly::bamstream
