/*
 * Entry of the program: parses the command line into a GlobalCLI whose command variant holds the
 * settings of either `discover` or `gff-cache`, and visits it with Dispatch to run that
 * subcommand. `discover` first completes its settings with prepare_settings, then scans the BAM
 * inputs with the prepared record and logs the read summary of the results.
 */
#include "cli/entry.hpp"

#include <utility>
#include <variant>

#include "bam_scanner/read_summary.hpp"
#include "bam_scanner/scan_single_bam.hpp"
#include "cli/command_line.hpp"
#include "cli/gff_cache.hpp"
#include "cli/prepare_settings.hpp"
#include "util/stop.hpp"

namespace tessaly::cli {

namespace {

void run_discover(Settings settings) {
    const bam_scanner::Results results =
        bam_scanner::scan_single_bam(prepare_settings(std::move(settings)));
    bam_scanner::log_read_summary(results);
}

struct Dispatch {
    void operator()(Discover& discover) const { run_discover(std::move(*discover.settings)); }
    void operator()(GffCache& gff_cache) const { run_gff_cache(gff_cache.settings); }
};

}  // namespace

int run_main(int argc, char** argv) {
    // A stop anywhere on the main thread ends here: its message on standard
    // error and status 101.
    util::run_or_exit([&] {
        GlobalCLI cli = parse_command_line(argc, argv);
        std::visit(Dispatch{}, cli.command);
    });
    // Reached only when the chosen subcommand returned without a stop.
    return static_cast<int>(util::ExitStatus::Success);
}

}  // namespace tessaly::cli
