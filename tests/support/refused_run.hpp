#pragma once
// Runs of `discover` that must be refused before they touch any file, and
// the check that every file of their folder stayed as it was. Header-only,
// for tests.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/folder_snapshot.hpp"
#include "support/run_process.hpp"
#include "support/temp_dir.hpp"
#include "support/user_folder.hpp"

namespace tessaly::test {

// `discover` with `args` as a user in `folder`, expected to be refused with
// `message` before it touches anything.
inline void expect_refused_untouched(const fs::path& folder, const std::vector<std::string>& args,
                                     const std::string& message, test::ProcessOptions options = {}) {
    const auto before = snapshot(folder);
    std::vector<std::string> command = {"discover"};
    command.insert(command.end(), args.begin(), args.end());
    const auto result = as_a_user(folder, command, options);
    EXPECT_EQ(result.status, 101) << message << "\n" << result.err;
    EXPECT_NE(result.err.find(message), std::string::npos) << result.err;
    EXPECT_EQ(result.err.find("Parsed in all records"), std::string::npos) << result.err;
    EXPECT_EQ(result.err.find("unwrap"), std::string::npos) << result.err;
    EXPECT_TRUE(snapshot(folder) == before) << message;
}

}  // namespace tessaly::test
