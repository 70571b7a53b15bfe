#include "bamstream/htslib_opens.hpp"

#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace tessaly::bamstream {
namespace {

TEST(FileHtslibOpens, FollowsHtslibsNamingOfFiles) {
    struct Case {
        std::string name;
        std::optional<std::string> file;
    };
    const Case cases[] = {
        {"/r/ref.fa", "/r/ref.fa"},
        {"ref.fa", "ref.fa"},
        {"C:ref.fa", "C:ref.fa"},  // a one-letter scheme is a drive: a name
        {"file:///r/ref.fa", "/r/ref.fa"},
        {"file://localhost/r/ref.fa", "/r/ref.fa"},
        {"FILE:///r/ref.fa", std::nullopt},  // the scheme in any case, the URL only in these forms
        {"file://otherhost/r/ref.fa", std::nullopt},
        {"preload:/r/ref.fa ", "/r/ref.fa "},  // exactly what follows
        {"PRELOAD:file:///r/ref.fa", "/r/ref.fa"},
        {"https://example.org/ref.fa", std::nullopt},
        {"data:,ACGT", std::nullopt},
        {"-", std::nullopt},
        // a scheme htslib does not know: tried as a file of that name
        {"nosuchscheme:ref.fa", "nosuchscheme:ref.fa"},
        {"abcdefghijkl:ref.fa", "abcdefghijkl:ref.fa"},  // too long for a scheme
    };
    for (const Case& c : cases) EXPECT_EQ(file_htslib_opens(c.name), c.file) << c.name;
}

}  // namespace
}  // namespace tessaly::bamstream
