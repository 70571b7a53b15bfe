#include "cli/gff_arguments.hpp"

#include <string>
#include <vector>

#include "cli/log_level_help.hpp"

namespace tessaly::cli {

namespace {

using Kind = ArgumentKind;

std::vector<Argument<GFFSettings>> make_table() {
    const GFFSettings typed{};
    return {
        {{.id = "input_fn",
          .short_name = "g",
          .long_name = "gtf",
          .value_name = "ReferenceAnnotation",
          .marks = {.required = true},
          .help = "Input GTF file"},
         &GFFSettings::input_fn},
        {{.id = "output_fn",
          .short_name = "b",
          .long_name = "gtf-out",
          .value_name = "BinaryReferenceAnnotation",
          .default_text = "*",
          .help = "Output binary GTF file"},
         &GFFSettings::output_fn},
        {{.id = "transcript_support_level",
          .long_name = "gtf-transcript-support-level-min",
          .value_name = "TRANSCRIPT_SUPPORT_LEVEL",
          .default_text = render_default(typed.transcript_support_level),
          .marks = {.hidden = true},
          .help = "Minimum transcript support level (GTF file filter)"},
         &GFFSettings::transcript_support_level},
        {{.id = "allow_lnc_rna",
          .long_name = "gtf-transcript-allow-lncRNA",
          .value_name = "ALLOW_LNC_RNA",
          .default_text = render_default(typed.allow_lnc_rna),
          .kind = Kind::Flag,
          .help = "Allow fusion partners to contain lncRNA annotations"},
         &GFFSettings::allow_lnc_rna},
        {{.id = "verbosity",
          .short_name = "v",
          .long_name = "verbose",
          .value_name = "VERBOSITY",
          .kind = Kind::Count,
          .help = "Enable verbose output"},
         &GFFSettings::verbosity},
        {{.id = "log_level",
          .long_name = "log-level",
          .value_name = "LOG_LEVEL",
          .default_text = "error",
          .help = log_level_help(LevelNameCase::Lower, HelpForm::Short),
          .long_help = log_level_help(LevelNameCase::Lower, HelpForm::Long)},
         &GFFSettings::log_level},
    };
}

}  // namespace

template <>
std::span<const Argument<GFFSettings>> argument_table<GFFSettings>() {
    static const std::vector<Argument<GFFSettings>> table = make_table();
    return table;
}

void debug_append(std::string& out, const GFFSettings& settings) {
    debug_append_fields(out, "GFFSettings", settings);
}

}  // namespace tessaly::cli
