#include "bam_scanner/run_inputs.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include <fmt/format.h>

#include "bamstream/cram_references.hpp"
#include "bamstream/input_source.hpp"
#include "util/debug_form.hpp"
#include "util/stop.hpp"

namespace tessaly::bam_scanner {

namespace {

using bamstream::InputSource;
using Kind = util::FileIdentity::Kind;

// Whether something is there at a name.
bool is_there(const util::FileIdentity& identity) {
    return identity.kind != Kind::Place && identity.kind != Kind::Text;
}

std::string input_description(const std::filesystem::path& name) {
    const std::string input = "the input " + util::debug_string(name);
    return bamstream::names_standard_input(name) ? input + " (standard input)" : input;
}

// The places where htslib reads a CRAM input's reference, or may write
// (an index it builds, a copy in its cache), whether or not a file is
// there yet. Stops on a REF_PATH or REF_CACHE that htslib cannot fill in
// safely.
void add_reference_files(std::vector<LocalInput>& inputs, const bamstream::AlignmentReader& reader,
                         const bamstream::ReferenceSearch& search) {
    const bamstream::ReferencePlaces places = bamstream::cram_reference_files(reader.header_text(), search);
    if (places.unsafe) util::stop(bamstream::unsafe_template_message(*places.unsafe, reader.name().native()));
    for (const std::filesystem::path& file : places.files) {
        inputs.push_back({fmt::format("the reference file {} of the input {}", util::debug_string(file),
                                      util::debug_string(reader.name())),
                          util::resolve_name(file).identity});
    }
}

}  // namespace

std::string annotation_failure(const annotation::LoadError& error) {
    return "Failed to load annotation: " + error.debug();
}

std::vector<LocalInput> named_inputs(const cli::Settings& settings, const InputNames& names) {
    const std::filesystem::path& annotation = settings.reference_gtf_fn;
    if (::faccessat(AT_FDCWD, annotation.c_str(), R_OK, AT_EACCESS) != 0) {
        util::stop(annotation_failure(annotation::LoadError::os(errno, "open")));
    }
    std::vector<LocalInput> inputs;
    inputs.push_back({fmt::format("the annotation {} (-g/--gtf)", util::debug_string(annotation)),
                      util::resolve_name(annotation).identity});
    for (const std::filesystem::path& list : names.lists) {
        inputs.push_back(
            {fmt::format("the list of inputs {}", util::debug_string(list)), util::resolve_name(list).identity});
    }
    for (const std::filesystem::path& name : names.inputs) {
        const InputSource source = bamstream::classify_input(name);
        std::optional<util::FileIdentity> identity;
        if (source.kind == InputSource::Kind::StandardInput) identity = util::identify_descriptor(STDIN_FILENO);
        if (source.kind == InputSource::Kind::File) identity = util::resolve_name(source.file).identity;
        if (identity && is_there(*identity)) inputs.push_back({input_description(name), *identity});
    }
    return inputs;
}

void add_opened_inputs(std::vector<LocalInput>& inputs, const OpenedInputs& opened) {
    const bamstream::ReferenceSearch search = bamstream::ReferenceSearch::from_environment();
    for (const bamstream::AlignmentReader& reader : opened.readers) {
        if (reader.identity()) inputs.push_back({input_description(reader.name()), *reader.identity()});
        if (reader.is_cram()) add_reference_files(inputs, reader, search);
    }
}

}  // namespace tessaly::bam_scanner
