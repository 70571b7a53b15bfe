// A run whose arguments hold line ends writes an events file whose header
// keeps one line per entry: no part of the command line reads as an event.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "support/run_process.hpp"
#include "support/temp_dir.hpp"

namespace tessaly::header {
namespace {

TEST(CommandLineRun, ALineEndInAnArgumentLeavesOnlyHeaderLines) {
    const struct {
        std::string prefix;
        std::string written;  // as the COMMAND line shows it
    } cases[] = {
        {"n\nx", "-o n\\nx "},
        {"n\rx", "-o n\\rx "},
        {"n\r\nx", "-o n\\r\\nx "},
    };
    for (const auto& c : cases) {
        test::TempDir dir;
        test::ProcessOptions options;
        options.working_directory = dir.path();
        // -Q HIGH: a header without events, so any other line is a broken one
        const auto result =
            test::run_process({TESSALY_BINARY, "discover", "-g", TESSALY_SOURCE_DIR "/examples/genes.gtf", "-Q", "HIGH",
                               "-o", c.prefix, TESSALY_SOURCE_DIR "/examples/reads.bam"},
                              options);
        ASSERT_EQ(result.status, 0) << result.err;
        const std::string events = dir.read_file(c.prefix + ".breakpoints.groups.bed");
        ASSERT_FALSE(events.empty());
        std::istringstream lines(events);
        for (std::string line; std::getline(lines, line);) {
            EXPECT_TRUE(line.starts_with('#')) << line;
            EXPECT_EQ(line.find('\r'), std::string::npos) << line;
            if (line.starts_with("##COMMAND=")) {
                EXPECT_NE(line.find(c.written), std::string::npos) << line;
            }
        }
    }
}

}  // namespace
}  // namespace tessaly::header
