#include "bamstream/cram_scan.hpp"

#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace tessaly::bamstream {
namespace {

const std::string DATA = TESSALY_TEST_DATA "/bam/";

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
        {"missing.cram", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(cram_record_count(DATA + c.name), c.expected) << c.name;
    }
}

}  // namespace
}  // namespace tessaly::bamstream
