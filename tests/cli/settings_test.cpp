// From the words of a command line to the `Settings` and `GFFSettings`
// records, and their debug forms.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cli/command_line.hpp"
#include "cli/discover_arguments.hpp"
#include "cli/gff_arguments.hpp"

namespace tessaly::cli {
namespace {

using util::debug_string;
using Paths = std::vector<std::filesystem::path>;

// Parses `words` (after the program name) and converts the named
// subcommand's part of the result.
template <class Record>
Converted<Record> convert(const std::string& subcommand, std::vector<std::string> words) {
    // Each call builds its own command tree, so no parse state carries over between calls.
    auto top = GlobalCLI::build_command("tessaly");
    // The program and subcommand names are put in front to form a full command line. For example,
    // convert("discover", {"-g", "g"}) parses "tessaly discover -g g".
    words.insert(words.begin(), {"tessaly", subcommand});
    std::vector<const char*> argv;
    // The c_str pointers stay valid because words is neither changed nor destroyed before parse
    // returns.
    for (const auto& w : words) argv.push_back(w.c_str());
    // The words given here must pass the parse itself. Values such as "1.5" for --threads reach
    // from_arguments, which reports them as UsageError.
    top->parse(static_cast<int>(argv.size()), argv.data());
    return from_arguments<Record>(*top->get_subcommand(subcommand));
}

// On a UsageError this records a failure and returns a default Settings, so the calling
// expectation still runs and fails on its own field.
Settings discover(std::vector<std::string> words) {
    Converted<Settings> converted = convert<Settings>("discover", std::move(words));
    if (auto* error = std::get_if<UsageError>(&converted)) {
        ADD_FAILURE() << error->message;
        return {};
    }
    return std::get<Settings>(std::move(converted));
}

// with_required puts these first, because any word after the first input counts as an input.
const std::vector<std::string> REQUIRED = {"-g", "genes.gtf", "-o", "out"};

std::vector<std::string> with_required(std::vector<std::string> words) {
    words.insert(words.begin(), REQUIRED.begin(), REQUIRED.end());
    return words;
}

// Apart from the fields set below, a parse must give a default-constructed Settings. The literal
// also pins the debug form: field order, None or Some(8), and floats printed like 0.0 and 10.0.
TEST(SettingsConversion, DefaultsMatchTheRecordsOwn) {
    Settings expected;
    expected.bam_fn = {"reads.bam"};
    expected.reference_gtf_fn = "genes.gtf";
    expected.output_prefix = "out";
    expected.min_fusion_quality = "MEDIUM";
    expected.unannotated_bed = "unannotated.bed";
    expected.breakpoint_bed = "breakpoints.bed";
    expected.log_level = "error";
    const Settings parsed = discover(with_required({"reads.bam"}));
    EXPECT_EQ(debug_string(parsed), debug_string(expected));
    EXPECT_EQ(debug_string(parsed),
              "Settings { additional_bams: None, bam_fn: [\"reads.bam\"], reference_gtf_fn: "
              "\"genes.gtf\", output_prefix: \"out\", min_fusion_quality: \"MEDIUM\", threads: 0, "
              "min_coverage: 2, min_min_mapq: 0.0, min_mean_identity: 0.93, min_mean_mapq: 10.0, "
              "min_fusion_read_fraction: 0.25, max_variability: 1000.0, max_readthrough: 100000, "
              "max_genes_in_event: 3, real_cell_filtering: false, breakpoint_group_distance: 500, "
              "unannotated_bed: \"unannotated.bed\", breakpoint_bed: \"breakpoints.bed\", "
              "min_segment_length: 1, allow_immune: false, immune_all: false, allow_mito: false, "
              "prom_filter: Some(8), emit_readthrough: false, disable_sense_antisense: false, "
              "emit_overlapping: false, emit_all_breakpoints: false, batch_size: 4096, profile: false, "
              "transcript_support_level: 0, allow_lnc_rna: false, min_fusion_fraction: 0.01, "
              "verbosity: 0, log_level: \"error\", failing_transcripts: false, "
              "gene_centric_clustering: false, allow_no_genes: false, novel_exon_discovery: false, "
              "emit_novel_exons: false, extended_prior: false }");
}

TEST(SettingsConversion, ValuesReachTheirFields) {
    EXPECT_EQ(discover(with_required({})).bam_fn, Paths{});
    EXPECT_EQ(discover(with_required({"-b", "a.bam", "-b", "b.bam"})).additional_bams, (Paths{"a.bam", "b.bam"}));
    EXPECT_FALSE(discover(with_required({"x.bam"})).additional_bams.has_value());
    EXPECT_EQ(discover(with_required({"-vvv"})).verbosity, 3);
    // 300 copies of -v saturate verbosity at 255 instead of wrapping around.
    EXPECT_EQ(discover(with_required(std::vector<std::string>(300, "-v"))).verbosity, 255);
    EXPECT_EQ(discover(with_required({"--prom-filter", "0"})).prom_filter, 0);
    EXPECT_EQ(discover(with_required({"-t", "010"})).threads, 10u);  // decimal, not octal
    // The lowest 32-bit value is accepted, while a value one below it is a usage error in the next
    // test.
    EXPECT_EQ(discover(with_required({"--max-readthrough", "-2147483648"})).max_readthrough, -2147483648);
    EXPECT_EQ(discover(with_required({"-i", "0.5"})).min_mean_identity, 0.5f);
    EXPECT_EQ(discover(with_required({"--unannotated_bed", "u.bed"})).unannotated_bed, "u.bed");
    // 0.00001 is printed in its debug form as "1e-5".
    EXPECT_EQ(debug_string(discover(with_required({"--min-fusion-fraction", "0.00001"})).min_fusion_fraction), "1e-5");
    const Settings flags = discover(with_required({"-r", "-w", "-S", "-n", "-E"}));
    EXPECT_TRUE(flags.real_cell_filtering && flags.emit_all_breakpoints && flags.disable_sense_antisense &&
                flags.novel_exon_discovery && flags.extended_prior);
    EXPECT_FALSE(flags.emit_readthrough);  // the fan-out is start-up's, not the parser's
}

TEST(SettingsConversion, EveryWordAfterTheFirstInputIsAnInput) {
    // From x.bam on, -t, --help, -- and gff-cache are all inputs, so threads keeps its default of
    // 0 and no help is printed.
    const Settings s = discover(with_required({"x.bam", "-t", "4", "--help", "--", "gff-cache"}));
    EXPECT_EQ(s.bam_fn, (Paths{"x.bam", "-t", "4", "--help", "--", "gff-cache"}));
    EXPECT_EQ(s.threads, 0u);
}

// Each pair follows the required options, and every one must come back as UsageError rather than
// be truncated or clamped. For example, "1.5" and "0x10" are not accepted as thread counts, and
// the two -a values lie just past each end of the 32-bit signed range.
TEST(SettingsConversion, ValuesThatDoNotConvertAreUsageErrors) {
    const std::vector<std::vector<std::string>> cases = {
        {"--threads", "1.5"},
        {"--threads", "0x10"},
        {"-c", "9223372036854775808"},
        {"-a", "2147483648"},
        {"-a", "-2147483649"},
        {"-i", "0.9x"},
        {"-Q", "\xff"},
        {"-B", ""},
        {"--prom-filter", "3000000000"},
    };
    for (const auto& words : cases) {
        const Converted<Settings> converted = convert<Settings>("discover", with_required(words));
        EXPECT_TRUE(std::holds_alternative<UsageError>(converted)) << words[0] << " " << words[1];
    }
}

// Without -b, output_fn takes "*" as its default.
TEST(GffSettingsConversion, DefaultsAndDebugForm) {
    const Converted<GFFSettings> converted = convert<GFFSettings>("gff-cache", {"-g", "a.gtf"});
    ASSERT_TRUE(std::holds_alternative<GFFSettings>(converted));
    EXPECT_EQ(debug_string(std::get<GFFSettings>(converted)),
              "GFFSettings { input_fn: \"a.gtf\", output_fn: \"*\", transcript_support_level: 0, "
              "allow_lnc_rna: false, verbosity: 0, log_level: \"error\" }");
}

}  // namespace
}  // namespace tessaly::cli
