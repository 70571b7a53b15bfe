#pragma once
// Runs of `discover` that must be refused before they touch any file, and
// the check that every file of their folder stayed as it was. Header-only,
// for tests.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/run_process.hpp"
#include "support/temp_dir.hpp"
#include "support/user_folder.hpp"

namespace tessaly::test {

// Every entry of a folder with what it holds: a file's content, a link's
// target, or the kind of anything else.
inline std::map<std::string, std::string> snapshot(const fs::path& folder) {
    std::map<std::string, std::string> entries;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().native();
        if (entry.is_symlink()) {
            entries[name] = "link to " + fs::read_symlink(entry.path()).native();
        } else if (entry.is_regular_file()) {
            entries[name] = test::read_file(entry.path());
        } else {
            entries[name] = "special";
        }
    }
    return entries;
}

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
    EXPECT_TRUE(snapshot(folder) == before) << message;
}

}  // namespace tessaly::test
