#include "bam_scanner/inputs.hpp"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "logging/logger.hpp"
#include "util/stop.hpp"

namespace tessaly::bam_scanner {
namespace {

const std::string DATA = TESSALY_TEST_DATA "/bam/";

cli::Settings settings_for(std::vector<std::string> inputs) {
    cli::Settings settings;
    settings.bam_fn = std::move(inputs);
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
    const Case cases[] = {
        {{DATA + "small.sam"}, small_rg, {"chr1", "chr2"}},
        {{DATA + "small.bam", DATA + "header_only.sam"}, small_rg, {"chr1", "chr2"}},
        {{DATA + "small.cram"}, small_rg, {"chr1", "chr2"}},
        {{DATA + "header_only.sam", DATA + "small.bam"}, util::RGInfo{}, {"chrA"}},
    };
    for (const auto& c : cases) {
        const auto inputs = open_inputs(settings_for(c.inputs));
        EXPECT_EQ(inputs.readers.size(), c.inputs.size());
        EXPECT_EQ(inputs.rg_info, c.rg) << c.inputs[0];
        EXPECT_EQ(*inputs.references.target_names, c.names);
        for (std::size_t i = 0; i < c.names.size(); ++i) {
            EXPECT_EQ(inputs.references.target_ids->at(c.names[i]), static_cast<std::int32_t>(i));
        }
    }
}

TEST(ReferenceDictionary, NamesInIdOrderFromTheHeaderText) {
    // Trailing line feeds are ignored; an empty text has no references.
    const auto dict = reference_dictionary("@SQ\tSN:a\tLN:5\n@SQ\tSN:b\tLN:5\n\n\n");
    EXPECT_EQ(*dict.target_names, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(dict.target_ids->at("b"), 1);
    EXPECT_TRUE(reference_dictionary("").target_names->empty());
}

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
        {DATA + "not_alignments.fa", "failed to open path " + DATA + "not_alignments.fa (\"Error: unable to open "
                                     "SAM/BAM/CRAM file at " + DATA + "not_alignments.fa\")"},
        {DATA + "empty.bam",
         "failed to open path " + DATA + "empty.bam (\"Error: unable to open SAM/BAM/CRAM file at " + DATA + "empty.bam\")"},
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
    const auto list = std::filesystem::temp_directory_path() / ("empty_" + std::to_string(::getpid()) + ".fofn");
    std::ofstream(list).close();
    EXPECT_EXIT(
        {
            logging::start(logging::Level::Error);
            (void)open_inputs(settings_for({list.string()}));
        },
        testing::ExitedWithCode(74), R"(ERROR tessaly::bam_scanner\] No input bam files were found\.)");
    std::filesystem::remove(list);
}

}  // namespace
}  // namespace tessaly::bam_scanner
