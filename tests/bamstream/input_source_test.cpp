#include "bamstream/input_source.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/temp_dir.hpp"

namespace tessaly::bamstream {
namespace {

using Kind = InputSource::Kind;

TEST(ClassifyInput, TellsWhatANameReads) {
    test::TempDir dir;
    const std::string d = dir.path().native();
    for (const std::string name : {"reads.bam", "C:x.bam", "r eads.bam", "a.bam##idx##b", "preload:x.bam", "a.bam "}) {
        dir.write_file(name, "x");
    }
    struct Case {
        std::string name;  // "{D}" stands for the folder's absolute path
        Kind kind;
        std::string file;  // what the program opens, for File
        std::string shown;
    };
    const std::vector<Case> cases = {
        {"-", Kind::StandardInput, "", "-"},
        {"/dev/stdin", Kind::StandardInput, "", "-"},
        {"{D}/reads.bam", Kind::File, "{D}/reads.bam", "{D}/reads.bam"},
        // a local file by exactly that name, whatever it parses as
        {"{D}/C:x.bam", Kind::File, "{D}/C:x.bam", "{D}/C:x.bam"},
        {"{D}/a.bam##idx##b", Kind::File, "{D}/a.bam##idx##b", "{D}/a.bam##idx##b"},
        {"{D}/preload:x.bam", Kind::File, "{D}/preload:x.bam", "{D}/preload:x.bam"},
        // a file URL reads the file its path names, escapes decoded
        {"file://{D}/r%20eads.bam", Kind::File, "{D}/r eads.bam", "file://{D}/r%20eads.bam"},
        {"file://{D}/r eads.bam", Kind::File, "{D}/r eads.bam", "file://{D}/r%20eads.bam"},
        {"file://localhost{D}/reads.bam", Kind::File, "{D}/reads.bam", "file://{D}/reads.bam"},
        {"FILE:{D}/reads.bam?x#y", Kind::File, "{D}/reads.bam", "file://{D}/reads.bam?x#y"},
        {"file://{D}/nosuch.bam", Kind::File, "{D}/nosuch.bam", "file://{D}/nosuch.bam"},
        // a NUL names no file: the system would read the name up to it
        {"file://{D}/reads.bam%00x", Kind::Missing, "", "file://{D}/reads.bam%00x"},
        // htslib's "preload:" reads what the rest names
        {"preload:{D}/reads.bam", Kind::File, "{D}/reads.bam", "preload:{D}/reads.bam"},
        {"PreLoad:{D}/reads.bam", Kind::File, "{D}/reads.bam", "preload:{D}/reads.bam"},
        {"preload:file://{D}/r%20eads.bam", Kind::File, "{D}/r eads.bam", "preload:file://{D}/r%20eads.bam"},
        {"preload:nosuch.bam", Kind::Missing, "", "preload:nosuch.bam"},
        // exactly the rest: spaces and controls after it are part of the name
        {"preload:{D}/a.bam ", Kind::File, "{D}/a.bam ", "preload:{D}/a.bam "},
        {"preload:{D}/reads.bam ", Kind::Missing, "", "preload:{D}/reads.bam "},
        {"preload:{D}/reads.bam\t", Kind::Missing, "", "preload:{D}/reads.bam\t"},
        // before the prefix, as in a URL, they are not
        {" \tpreload:{D}/reads.bam", Kind::File, "{D}/reads.bam", "preload:{D}/reads.bam"},
        {"preload:https://example.org/x.bam", Kind::Url, "", "preload:https://example.org/x.bam"},
        // not a file of this machine
        {"file://otherhost/x.bam", Kind::Url, "", "file://otherhost/x.bam"},
        {"HTTPS://example.org/x.bam", Kind::Url, "", "https://example.org/x.bam"},
        {"{D}/nosuch.bam", Kind::Missing, "", "{D}/nosuch.bam"},
    };
    const auto in_folder = [&](std::string text) {
        if (const auto at = text.find("{D}"); at != std::string::npos) text.replace(at, 3, d);
        return text;
    };
    for (const Case& c : cases) {
        const std::string name = in_folder(c.name);
        const InputSource source = classify_input(name);
        EXPECT_EQ(source.kind, c.kind) << name;
        EXPECT_EQ(source.shown, in_folder(c.shown)) << name;
        if (c.kind == Kind::File) {
            EXPECT_EQ(source.file.native(), in_folder(c.file)) << name;
        }
    }
}

TEST(ClassifyInput, HandsHtslibTheUrlWithoutPreload) {
    EXPECT_EQ(classify_input("preload:https://example.org/x.bam").htslib_name, "https://example.org/x.bam");
    EXPECT_EQ(classify_input("-").htslib_name, "-");
}

}  // namespace
}  // namespace tessaly::bamstream
