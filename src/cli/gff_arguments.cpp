/*
 * Builds the argument table of `gff-cache`. Each entry pairs a definition (names, value name,
 * default text, marks, help) with the GFFSettings field it fills. The two GTF filters, the
 * verbosity count and the log level come from the shared definitions, the last with lower-case
 * level names in its help and neither of the last two marked global.
 */
#include "cli/gff_arguments.hpp"

#include <string>
#include <vector>

#include "cli/shared_arguments.hpp"

namespace tessaly::cli {

namespace {

using Kind = ArgumentKind;

std::vector<Argument<GFFSettings>> make_table() {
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
        {transcript_support_level_definition(), &GFFSettings::transcript_support_level},
        {allow_lnc_rna_definition(), &GFFSettings::allow_lnc_rna},
        {verbosity_definition(/*global=*/false), &GFFSettings::verbosity},
        {log_level_definition(LevelNameCase::Lower, /*global=*/false), &GFFSettings::log_level},
    };
}

}  // namespace

template <>
std::span<const Argument<GFFSettings>> argument_table<GFFSettings>() {
    // Built on the first call only; the static vector lives to the end of the program, so the
    // returned span never dangles.
    static const std::vector<Argument<GFFSettings>> table = make_table();
    return table;
}

// Appends the record's name and its fields through the generic field walker.
void debug_append(std::string& out, const GFFSettings& settings) { debug_append_fields(out, "GFFSettings", settings); }

}  // namespace tessaly::cli
