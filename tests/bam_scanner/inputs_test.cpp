/*
 * Tests open_inputs and reference_dictionary, driving open_inputs through Settings built from a
 * list of input paths. A run yields one reader per input, but the read group and the reference
 * names and ids are taken from the first input's header. Every later input must name the same
 * references in the same order. Otherwise, and for inputs that cannot be opened as alignments,
 * open_inputs throws a StopError whose exact message is checked. If expanding a list file yields
 * no input at all, the process instead exits with status 74.
 */
#include "bam_scanner/inputs.hpp"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "logging/logger.hpp"
#include "support/temp_dir.hpp"
#include "util/stop.hpp"

namespace tessaly::bam_scanner {
namespace {

const std::string DATA = TESSALY_TEST_DATA "/bam/";

// Only bam_fn and threads are set; every other setting keeps its default.
cli::Settings settings_for(std::vector<std::string> inputs) {
    cli::Settings settings;
    settings.bam_fn.assign(inputs.begin(), inputs.end());
    settings.threads = 2;
    return settings;
}

TEST(OpenInputs, ReadsGroupsAndReferencesOfTheFirstHeader) {
    struct Case {
        std::vector<std::string> inputs;
        util::RGInfo rg;
        std::vector<std::string> names;
    };
    const util::RGInfo small_rg{std::nullopt, "second", "PACBIO", "READTYPE=CCS", "SEQUELII", std::nullopt};
    // small.bam followed by small.sam mixes formats, and the expected read group is still that of
    // the first header.
    const Case cases[] = {
        {{DATA + "small.sam"}, small_rg, {"chr1", "chr2"}},
        {{DATA + "small.bam", DATA + "small.sam"}, small_rg, {"chr1", "chr2"}},
        {{DATA + "small.cram"}, small_rg, {"chr1", "chr2"}},
        {{DATA + "header_only.sam", DATA + "header_only.sam"}, util::RGInfo{}, {"chrA"}},
    };
    for (const auto& c : cases) {
        const auto inputs = open_inputs(settings_for(c.inputs));
        // Duplicate paths still get a reader each: header_only.sam given twice gives two readers.
        EXPECT_EQ(inputs.readers.size(), c.inputs.size());
        EXPECT_EQ(inputs.rg_info, c.rg) << c.inputs[0];
        EXPECT_EQ(*inputs.references.target_names, c.names);
        for (std::size_t i = 0; i < c.names.size(); ++i) {
            // Ids are 0-based positions in header order; for small.sam, chr1 is 0 and chr2 is 1.
            EXPECT_EQ(inputs.references.target_ids->at(c.names[i]), static_cast<std::int32_t>(i));
        }
    }
}

TEST(OpenInputs, LaterInputsMustNameTheReferencesOfTheFirst) {
    // The first input's names serve the records of every input: another
    // order would report chrX reads as chr9.
    test::TempDir dir;
    // Writes a SAM with one @SQ line per character, named "chr" plus that character, and returns
    // its path.
    const auto sam = [&](const std::string& name, const std::string& references) {
        std::string text = "@HD\tVN:1.6\n";
        for (const char reference : references) text += std::string("@SQ\tSN:chr") + reference + "\tLN:100\n";
        return dir.write_file(name, text).string();
    };
    const std::string first = sam("first.sam", "129X");
    struct Case {
        std::string references;  // of the third input; the second is the first again
        // Traced for "12X9" against "129X": positions 0 and 1 agree, and at 2 the other input has
        // chrX where the first has chr9, so id is 2.
        int id;                  // the first reference that differs, -1 for none
        std::string in_other;
        std::string in_first;
    };
    const Case cases[] = {
        {"129X", -1, "", ""},
        {"12X9", 2, "is \"chrX\"", "is \"chr9\""},
        {"129", 3, "is missing", "is \"chrX\""},
        {"129XY", 4, "is \"chrY\"", "is missing"},
        {"", 0, "is missing", "is \"chr1\""},
    };
    // Because the second input repeats the first and passes, the message must name the third
    // input, not the second.
    for (const auto& c : cases) {
        const std::string other = sam("other" + c.references + ".sam", c.references);
        std::string message;
        // When no StopError is thrown the message stays empty, which is what the -1 case expects.
        try {
            (void)open_inputs(settings_for({first, first, other}));
        } catch (const util::StopError& e) {
            message = e.what();
        }
        // For "129" the fourth name is missing from the other input (id 3); for "129XY" the first
        // input lacks a fifth (id 4); for "" the mismatch is at id 0.
        const std::string expected =
            c.id < 0 ? ""
                     : fmt::format(
                           "The reference names of input \"{}\" differ from those of the first input "
                           "\"{}\": reference {} {} in \"{}\" but {} in \"{}\". Every input must name "
                           "the same references in the same order.",
                           other, first, c.id, c.in_other, other, c.in_first, first);
        EXPECT_EQ(message, expected) << c.references;
    }
}

TEST(ReferenceDictionary, NamesInIdOrderFromTheHeaderText) {
    // Trailing line feeds are ignored; an empty text has no references.
    const auto dict = reference_dictionary("@SQ\tSN:a\tLN:5\n@SQ\tSN:b\tLN:5\n\n\n");
    EXPECT_EQ(*dict.target_names, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(dict.target_ids->at("b"), 1);
    EXPECT_TRUE(reference_dictionary("").target_names->empty());
}

// small.bam comes first and opens, so every stop here comes from the second input: a missing path,
// a directory, a non-alignment file and an empty BAM.
TEST(OpenInputs, StopsOnInputsThatAreNotAlignments) {
    struct Case {
        std::string name;
        std::string message;
    };
    const Case cases[] = {
        {DATA + "nothing.bam",
         "failed to open path " + DATA + "nothing.bam (\"Error: file not found: " + DATA + "nothing.bam\")"},
        {DATA, "failed to open path " + DATA + " (\"Error: unable to open SAM/BAM/CRAM file at " + DATA +
                   ": Is a directory\")"},
        {DATA + "not_alignments.fa", "failed to open path " + DATA +
                                         "not_alignments.fa (\"Error: unable to open "
                                         "SAM/BAM/CRAM file at " +
                                         DATA + "not_alignments.fa\")"},
        {DATA + "empty.bam", "failed to open path " + DATA +
                                 "empty.bam (\"Error: unable to open SAM/BAM/CRAM file at " + DATA + "empty.bam\")"},
    };
    for (const auto& c : cases) {
        try {
            (void)open_inputs(settings_for({DATA + "small.bam", c.name}));
            ADD_FAILURE() << "no stop for " << c.name;
        } catch (const util::StopError& e) {
            EXPECT_EQ(e.what(), c.message);
        }
    }
}

TEST(OpenInputsDeathTest, NoInputAfterExpansionEndsWithStatus74) {
    // The process id in the name keeps concurrent test processes from sharing the list file.
    const auto list = std::filesystem::temp_directory_path() / ("empty_" + std::to_string(::getpid()) + ".fofn");
    std::ofstream(list).close();
    // EXPECT_EXIT runs the block in a child process; logging is started there so that the error
    // record reaches the child's stderr, which the regex is matched against.
    EXPECT_EXIT(
        {
            logging::start(logging::Level::Error);
            (void)open_inputs(settings_for({list.string()}));
        },
        testing::ExitedWithCode(74), R"(ERROR tessaly::bam_scanner\] No input bam files were found\.)");
    // The child exits inside open_inputs, so the list file is left behind for the parent to
    // remove.
    std::filesystem::remove(list);
}

}  // namespace
}  // namespace tessaly::bam_scanner
