/*
 * Checks how the process's command line becomes its list of arguments: split_arguments on raw
 * NUL-separated text, and process_arguments against the running program.
 */
#include "util/process_arguments.hpp"

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace tessaly::util {
namespace {

using namespace std::string_literals;

TEST(ProcessArguments, SplitAtEachNulByte) {
    const struct {
        std::string cmdline;
        std::vector<std::string> arguments;
    } cases[] = {
        {""s, {}},
        {"tessaly\0"s, {"tessaly"}},
        {"tessaly\0discover\0-v\0"s, {"tessaly", "discover", "-v"}},
        // empty arguments are arguments too, the last one included
        {"a\0\0b\0"s, {"a", "", "b"}},
        {"a\0\0"s, {"a", ""}},
        // a text cut before its last NUL
        {"a\0b"s, {"a", "b"}},
        {"with space\0"s, {"with space"}},
    };
    // On failure each case prints its input; a text cut before its last NUL still gives its final
    // piece as an argument.
    for (const auto& c : cases) EXPECT_EQ(detail::split_arguments(c.cmdline), c.arguments) << c.cmdline;
}

TEST(ProcessArguments, FirstIsTheRunningProgram) {
    const std::vector<std::string> arguments = process_arguments();
    ASSERT_FALSE(arguments.empty());
    // Both sides are made canonical, so a relative or linked first argument still matches the
    // executable that /proc/self/exe names.
    EXPECT_EQ(std::filesystem::canonical(arguments.front()), std::filesystem::canonical("/proc/self/exe"));
}

}  // namespace
}  // namespace tessaly::util
