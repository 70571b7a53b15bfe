#include "bamstream/cram_scan.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace tessaly::bamstream {
namespace {

const std::string DATA = TESSALY_TEST_DATA "/bam/";

// The count of the file `name`, opened as the reader opens it.
std::optional<std::int64_t> count_of(const std::string& name) {
    const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    const std::optional<std::int64_t> count = cram_record_count(fd);
    const off_t offset = ::lseek(fd, 0, SEEK_CUR);
    ::close(fd);
    EXPECT_EQ(offset, 0) << name << ": the descriptor's offset moved";
    return count;
}

TEST(CramRecordCount, AddsTheRecordsOfContainersThatLieEndToEnd) {
    struct Case {
        std::string name;
        std::optional<std::int64_t> expected;
    };
    const Case cases[] = {
        {"small.cram", 4},
        {"example.cram", 229},  // counted without its reference
        // containers that do not reach the end-of-file container whole
        {"truncated.cram", std::nullopt},
        {"no_eof.cram", std::nullopt},
        {"bad_container.cram", std::nullopt},
        // what a container announces is what counts
        {"extra_record.cram", 6001},
        // not CRAM at all
        {"small.bam", std::nullopt},
        {"empty.bam", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(count_of(DATA + c.name), c.expected) << c.name;
    }
}

}  // namespace
}  // namespace tessaly::bamstream
