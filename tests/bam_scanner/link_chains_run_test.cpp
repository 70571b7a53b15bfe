// Symbolic links at output names that cannot be written through are found
// at start-up: a loop or a chain too long to follow stops `discover` before
// it removes or reads anything, and a link of any kind at gff-cache's -b
// stops it before it parses the annotation.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "support/folder_snapshot.hpp"
#include "support/refused_run.hpp"
#include "support/run_process.hpp"
#include "support/temp_dir.hpp"
#include "support/user_folder.hpp"

namespace tessaly::bam_scanner {
namespace {

namespace fs = std::filesystem;

using test::snapshot;
using test::UserFolder;

using Links = std::vector<std::pair<std::string, std::string>>;  // (link, target)

// A chain of `count` links, c0 -> c1 -> ... -> `end`.
Links chain(int count, const std::string& end) {
    Links links;
    for (int i = 0; i < count; ++i) {
        links.emplace_back("c" + std::to_string(i), i + 1 < count ? "c" + std::to_string(i + 1) : end);
    }
    return links;
}

TEST(LinkChains, ALinkThatCannotBeFollowedAtAnOutputIsRefusedAtStartUp) {
    const std::string loop = ": Too many levels of symbolic links\n";
    const Links la_lb = {{"la", "lb"}, {"lb", "la"}};
    struct Case {
        std::vector<std::string> args;  // after "discover -g genes.gtf -o s"
        Links links;
        std::string message;
    };
    const std::vector<Case> cases = {
        {{"-v", "-B", "la"}, la_lb, "Failed to open path \"la\" for writing" + loop},
        {{"-B", "la", "-u", "lb", "-n"}, la_lb, "Failed to open path \"lb\" for writing" + loop},
        {{"-v"},
         {{"s.transcripts", "s.transcripts"}},
         "Failed to open transcript_writer output to \"s.transcripts\"" + loop},
        {{"-B", "x.bed"}, {{"x.groups.bed", "la"}, {"la", "x.groups.bed"}}, "Failed to open path \"x.groups.bed\""},
        // more links than the system follows in one name, to a file that is there
        {{"-v", "-B", "c0"}, chain(41, "end.bed"), "Failed to open path \"c0\" for writing" + loop},
    };
    for (const Case& c : cases) {
        UserFolder user;
        for (const auto& [link, target] : c.links) fs::create_symlink(target, user.dir / link);
        // earlier outputs at the names the runs write, which a refused run
        // leaves as they are
        for (const std::string name : {"s.transcripts", "la.groups.bed", "c0.groups.bed", "end.bed"}) {
            if (!fs::exists(fs::symlink_status(user.dir / name))) user.dir.write_file(name, "an earlier run's\n");
        }
        std::vector<std::string> args = {"-g", "genes.gtf", "-o", "s"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.push_back("reads.bam");
        test::expect_refused_untouched(user.dir.path(), args, c.message);
    }
}

TEST(LinkChains, ALinkAtTheCacheNameIsRefusedBeforeTheAnnotationIsParsed) {
    const std::string refusal = "Error: cowardly refusing to overwrite binary output file.\n";
    struct Case {
        std::string gtf;
        Links links;
        std::string message;  // "" when the cache is written
    };
    const std::vector<Case> cases = {
        // an annotation that would fail to parse: the refusal comes first
        {"bad.gtf", {{"c.bin", "nowhere.bin"}}, refusal},
        {"bad.gtf", {{"c.bin", "sub/nowhere.bin"}}, refusal},
        {"bad.gtf", {{"c.bin", "c.bin"}}, refusal},
        // -g follows its links
        {"link.gtf", {{"link.gtf", "genes.gtf"}}, ""},
    };
    for (const Case& c : cases) {
        UserFolder user;
        user.dir.write_file("bad.gtf", "chr1\tsrc\tgene\t1\t100\t.\tx\t.\tgene_id \"g\"; gene_name \"G\";\n");
        for (const auto& [link, target] : c.links) fs::create_symlink(target, user.dir / link);
        const auto before = snapshot(user.dir.path());
        const auto result = test::as_a_user(user.dir.path(), {"gff-cache", "-v", "-g", c.gtf, "-b", "c.bin"});
        if (c.message.empty()) {
            EXPECT_EQ(result.status, 0) << result.err;
            EXPECT_FALSE(user.dir.read_file("c.bin").empty());
            continue;
        }
        EXPECT_EQ(result.status, 101) << result.err;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
        EXPECT_EQ(result.err.find("Failed to parse"), std::string::npos) << result.err;
        EXPECT_TRUE(snapshot(user.dir.path()) == before) << c.gtf;
    }
}

}  // namespace
}  // namespace tessaly::bam_scanner
