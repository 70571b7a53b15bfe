#include "bamstream/fofn.hpp"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "util/stop.hpp"

namespace tessaly::bamstream {
namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;

// A fresh folder of list files; "@" in a file's text stands for the folder.
class ListFiles {
public:
    explicit ListFiles(const std::map<std::string, std::string>& files) {
        dir_ =
            fs::temp_directory_path() / ("fofn_test_" + std::to_string(::getpid()) + "_" + std::to_string(counter_++));
        fs::create_directories(dir_);
        for (const auto& [name, text] : files) {
            std::string content;
            for (char c : text) content += c == '@' ? dir_.string() + "/" : std::string(1, c);
            std::ofstream(dir_ / name, std::ios::binary) << content;
        }
    }
    ~ListFiles() { fs::remove_all(dir_); }
    [[nodiscard]] std::string path(const std::string& name) const { return (dir_ / name).string(); }
    // Replaces the folder in expected names.
    [[nodiscard]] Names paths(const Names& names) const {
        Names out;
        for (const auto& n : names) out.push_back(n.starts_with("@") ? path(n.substr(1)) : n);
        return out;
    }

private:
    static inline int counter_ = 0;
    fs::path dir_;
};

TEST(FofnReduce, ExpandsListsPassByPass) {
    struct Case {
        std::map<std::string, std::string> files;
        std::string input;
        Names expected;
    };
    const Case cases[] = {
        {{}, "a.bam", {"a.bam"}},
        {{}, "b.cram", {"b.cram"}},  // not a list name: not opened
        {{}, "X.FOFN", {"X.FOFN"}},
        {{}, "-", {"-"}},
        // a name on the command line may be any bytes; a list's lines are text
        {{}, "a\xff.fofn.sam", {"a\xff.fofn.sam"}},
        {{{"l\xff.fofn", "a.bam\n"}}, "@l\xff.fofn", {"a.bam"}},
        {{{"x.fofn", "a.bam\nb.bam\n"}}, "@x.fofn", {"a.bam", "b.bam"}},
        {{{"x.fofn", "a.bam\r\nb.bam"}}, "@x.fofn", {"a.bam", "b.bam"}},
        {{{"x.fofn", "a.bam\n@y.fofn\n"}, {"y.fofn", "c.bam\nd.bam\n"}}, "@x.fofn", {"a.bam", "c.bam", "d.bam"}},
        // no nested list: a.cram stays a name
        {{{"x.fofn", "a.cram\nb.bam\n"}}, "@x.fofn", {"a.cram", "b.bam"}},
        // lines are not trimmed; empty lines stay as entries
        {{{"x.fofn", "a.bam \n\nb.bam"}}, "@x.fofn", {"a.bam ", "", "b.bam"}},
        {{{"x.fofn", ""}}, "@x.fofn", {}},
        // a list seen twice in one pass is not a cycle
        {{{"x.fofn", "@y.fofn\n@y.fofn\n"}, {"y.fofn", "c.bam\n"}}, "@x.fofn", {"c.bam", "c.bam"}},
    };
    for (const auto& c : cases) {
        ListFiles files(c.files);
        const std::string input = c.input.starts_with("@") ? files.path(c.input.substr(1)) : c.input;
        const Names expected = files.paths(c.expected);
        EXPECT_EQ(fofn_reduce(input), std::vector<fs::path>(expected.begin(), expected.end())) << c.input;
    }
}

TEST(FofnReduce, StopsOnListsThatCannotBeRead) {
    struct Case {
        std::map<std::string, std::string> files;
        std::string input;
        std::string message_start;
    };
    const Case cases[] = {
        {{},
         "@missing.fofn",
         "File not found for fofn input: Os { code: 2, kind: NotFound, message: \"No such file or directory\" }"},
        // a.cram stands beside a nested list, so it is read as a list: not text
        {{{"x.fofn", "@a.cram\n@y.fofn\n"}, {"y.fofn", "c.bam\n"}, {"a.cram", "CRAM\x03\xff\xfe"}},
         "@x.fofn",
         "Invalid UTF-8 line in fofn file: "},
        // an empty entry beside a nested list is opened as a file
        {{{"x.fofn", "\n@y.fofn\n"}, {"y.fofn", "c.bam\n"}}, "@x.fofn", "File not found for fofn input: "},
        {{{"d.fofn/keep", ""}}, "@d.fofn", "Invalid UTF-8 line in fofn file: Os { code: 21, kind: IsADirectory"},
        {{{"x.fofn", "@x.fofn\n"}}, "@x.fofn", "fofn input lists itself: "},
        {{{"x.fofn", "@y.fofn\n"}, {"y.fofn", "a.bam\n@x.fofn\n"}}, "@x.fofn", "fofn input lists itself: "},
    };
    for (const auto& c : cases) {
        std::map<std::string, std::string> plain_files;
        for (const auto& [name, text] : c.files) {
            if (!name.ends_with("/keep")) plain_files[name] = text;
        }
        ListFiles files(plain_files);
        for (const auto& [name, text] : c.files) {
            if (name.ends_with("/keep")) fs::create_directories(files.path(name.substr(0, name.size() - 5)));
        }
        const std::string input = files.path(c.input.substr(1));
        try {
            (void)fofn_reduce(input);
            ADD_FAILURE() << "no stop for " << c.input;
        } catch (const util::StopError& e) {
            EXPECT_TRUE(std::string(e.what()).starts_with(c.message_start)) << e.what();
        }
    }
}

}  // namespace
}  // namespace tessaly::bamstream
