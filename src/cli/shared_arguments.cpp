#include "cli/shared_arguments.hpp"

#include <cstdint>

namespace tessaly::cli {

// Definitions of the four arguments both subcommands share, built as designated-initializer
// records that each subcommand's table pairs with its own field.
ArgumentDefinition transcript_support_level_definition() {
    return {.id = "transcript_support_level",
            .long_name = "gtf-transcript-support-level-min",
            .value_name = "TRANSCRIPT_SUPPORT_LEVEL",
            .default_text = render_default(std::int32_t{0}),
            .marks = {.hidden = true},
            .help = "Minimum transcript support level (GTF file filter)"};
}

ArgumentDefinition allow_lnc_rna_definition() {
    // A flag takes no value; its shown default is rendered from false.
    return {.id = "allow_lnc_rna",
            .long_name = "gtf-transcript-allow-lncRNA",
            .value_name = "ALLOW_LNC_RNA",
            .default_text = render_default(false),
            .kind = ArgumentKind::Flag,
            .help = "Allow fusion partners to contain lncRNA annotations"};
}

// A count: each -v given raises the value by one, which resolve_log_level turns into a level.
ArgumentDefinition verbosity_definition(bool global) {
    return {.id = "verbosity",
            .short_name = "v",
            .long_name = "verbose",
            .value_name = "VERBOSITY",
            .kind = ArgumentKind::Count,
            .marks = {.global = global},
            .help = "Enable verbose output"};
}

// Both help forms are built at each call, with the level-name case passed through.
ArgumentDefinition log_level_definition(LevelNameCase names, bool global) {
    return {.id = "log_level",
            .long_name = "log-level",
            .value_name = "LOG_LEVEL",
            .default_text = "error",
            .marks = {.global = global},
            .help = log_level_help(names, HelpForm::Short),
            .long_help = log_level_help(names, HelpForm::Long)};
}

}  // namespace tessaly::cli
