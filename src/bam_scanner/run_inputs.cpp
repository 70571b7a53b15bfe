#include "bam_scanner/run_inputs.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include <fmt/format.h>

#include "bamstream/input_source.hpp"
#include "util/debug_form.hpp"
#include "util/stop.hpp"

namespace tessaly::bam_scanner {

namespace {

using bamstream::InputSource;

// Standard input takes part as the file or pipe it reads; a terminal or a
// device is no file of anybody's.
void add_standard_input(std::vector<LocalInput>& inputs, const std::filesystem::path& name) {
    const std::optional<util::FileIdentity> identity = util::identify_descriptor(STDIN_FILENO);
    if (!identity || identity->kind == util::FileIdentity::Kind::Device) return;
    inputs.push_back({fmt::format("the input {} (standard input)", util::debug_string(name)), *identity});
}

}  // namespace

std::string annotation_failure(const annotation::LoadError& error) {
    return "Failed to load annotation: " + error.debug();
}

std::vector<LocalInput> resolve_run_inputs(const cli::Settings& settings, const InputNames& names) {
    std::vector<LocalInput> inputs;
    const std::filesystem::path& annotation = settings.reference_gtf_fn;
    if (::faccessat(AT_FDCWD, annotation.c_str(), R_OK, AT_EACCESS) != 0) {
        util::stop(annotation_failure(annotation::LoadError::os(errno, "open")));
    }
    inputs.push_back({fmt::format("the annotation {} (-g/--gtf)", util::debug_string(annotation)),
                      util::resolve_name(annotation).identity});
    for (const std::filesystem::path& name : names.inputs) {
        const InputSource source = bamstream::classify_input(name);
        if (const std::optional<std::string> error = bamstream::unreadable_input(source)) {
            util::stop(open_failure(name, *error));
        }
        if (source.kind == InputSource::Kind::StandardInput) {
            add_standard_input(inputs, name);
        } else if (source.local_file) {
            inputs.push_back({fmt::format("the input {}", util::debug_string(name)),
                              util::resolve_name(*source.local_file).identity});
        }
    }
    for (const std::filesystem::path& list : names.lists) {
        inputs.push_back(
            {fmt::format("the list of inputs {}", util::debug_string(list)), util::resolve_name(list).identity});
    }
    return inputs;
}

}  // namespace tessaly::bam_scanner
