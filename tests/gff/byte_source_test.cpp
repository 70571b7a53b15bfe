/*
 * Tests the byte sources behind the annotation reader: plain files, gzip files and xz output read
 * from a child process. Each test writes its input into a TempDir, opens it and passes the result
 * to drain, which turns it into one string. That string holds either every byte the source gave or
 * the error text behind a fixed label, so one expected string covers data, open errors and read
 * errors alike. The xz tests also check that the child's exit status becomes a read error, that a
 * missing program is an open error, and that dropping a source early leaves no unreaped child.
 */
#include "gff/byte_source.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>

#include <sys/wait.h>

#include "annotation/test_files.hpp"

namespace tessaly::gff {
namespace {

using test_files::gzip_member;
using test_files::TempDir;

// Everything a source gives until its end, or its error text after "ERROR: ".
std::string drain(OpenResult<ByteSource> opened) {
    // An open failure is labelled "OPEN ERROR: " and a read failure "ERROR: ", so an expected
    // string tells which of the two steps failed.
    if (auto* e = std::get_if<OpenError>(&opened)) return "OPEN ERROR: " + e->context;
    ByteSource& source = *std::get<0>(opened);
    std::string out;
    std::array<char, 7> chunk{};  // small, to cross member and buffer boundaries
    for (;;) {
        const ReadResult r = source.read(chunk);
        // failed() is checked before count, so an error that comes with a zero count is reported
        // rather than taken as a clean end.
        if (r.failed()) return "ERROR: " + r.error;
        if (r.count == 0) return out;
        out.append(chunk.data(), r.count);
    }
}

// Concatenated members read as one stream, an empty member adds nothing, and bytes after a
// complete member that do not start another are dropped ("kept"). A cut in the first or the second
// member both give the end-of-data error.
TEST(GzipSource, DecodesMemberAfterMember) {
    TempDir dir;
    const std::string empty_member = gzip_member("");
    const struct {
        std::string name;
        std::string bytes;
        std::string expected;
    } cases[] = {
        {"one member", gzip_member("hello\n"), "hello\n"},
        {"two members", gzip_member("first\n") + gzip_member("second\n"), "first\nsecond\n"},
        {"bgzip-like with an empty last member", gzip_member("a") + gzip_member("b") + empty_member, "ab"},
        {"empty file", "", ""},
        {"trailing garbage after a member", gzip_member("kept") + "garbage", "kept"},
        {"not gzip at all", "plain text\n", "ERROR: invalid gzip data: incorrect header check"},
        {"cut short", gzip_member("some longer text").substr(0, 12), "ERROR: unexpected end of gzip data"},
        {"second member cut short", gzip_member("a") + gzip_member("some longer text").substr(0, 12),
         "ERROR: unexpected end of gzip data"},
    };
    for (const auto& c : cases) {
        // Every case writes to the same name, f.gz.
        const auto path = dir.write("f.gz", c.bytes);
        EXPECT_EQ(drain(open_gzip(path)), c.expected) << c.name;
    }
    // Two bytes are flipped in the middle of the compressed member. Which error zlib gives depends
    // on where the damage lands, so only the "ERROR: " prefix is checked.
    std::string corrupt = gzip_member(std::string(2000, 'x') + "tail");
    corrupt[corrupt.size() / 2] ^= 0x55;
    corrupt[corrupt.size() / 2 + 1] ^= 0x55;
    EXPECT_TRUE(drain(open_gzip(dir.write("c.gz", corrupt))).starts_with("ERROR: ")) << "corrupt data";
}

TEST(FileSource, ReadsAndReportsErrors) {
    TempDir dir;
    EXPECT_EQ(drain(open_file(dir.write("p.txt", "plain"))), "plain");
    // A missing file fails when it is opened, with the context "open".
    EXPECT_EQ(drain(open_file(dir.file("missing"))), "OPEN ERROR: open");
    // dir.file("") names the folder itself, which opens without error, so the failure shows only
    // on the first read.
    EXPECT_EQ(drain(open_file(dir.file(""))), "ERROR: Is a directory");
}

TEST(XzSource, DecodesWaitsAndReportsFailures) {
    TempDir dir;
    const auto plain = dir.write("a.txt", "through xz\n");
    EXPECT_EQ(drain(open_xz(test_files::xz_compress(plain), XzErrors::Discard)), "through xz\n");
    // For xz, bad or missing input is not an open error: it shows when the child exits with status
    // 1 and the reader sees that status.
    EXPECT_EQ(drain(open_xz(dir.write("bad.xz", "not xz data"), XzErrors::Discard)), "ERROR: xz exited with status 1");
    EXPECT_EQ(drain(open_xz(dir.file("missing.xz"), XzErrors::Discard)), "ERROR: xz exited with status 1");
}

TEST(XzSource, MissingProgramIsAnOpenError) {
    TempDir dir;
    const std::string saved = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", dir.file("").c_str(), 1);
    auto opened = open_xz(dir.file("x.xz"));
    ::setenv("PATH", saved.c_str(), 1);
    ASSERT_TRUE(std::holds_alternative<OpenError>(opened));
    EXPECT_EQ(std::get<OpenError>(opened).code, ENOENT);
}

TEST(XzSource, DroppedEarlyStillWaitsForTheChild) {
    TempDir dir;
    // 1 << 20 is 1048576 bytes, far more than one 16-byte read, so the child still has output to
    // write when the source is dropped.
    const auto plain = dir.write("big.txt", std::string(1 << 20, 'z'));
    auto opened = open_xz(test_files::xz_compress(plain));
    ASSERT_FALSE(std::holds_alternative<OpenError>(opened));
    std::array<char, 16> chunk{};
    EXPECT_GT(std::get<0>(opened)->read(chunk).count, 0U);
    std::get<0>(opened).reset();                     // closes the pipe and reaps the child
    // With WNOHANG, waitpid returns -1 only when the process has no children at all. An unreaped
    // child would give its pid, and a running one would give 0.
    EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);  // no child left to reap
}

}  // namespace
}  // namespace tessaly::gff
