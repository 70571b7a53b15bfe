#include "bam_scanner/run_inputs.hpp"

#include <fcntl.h>
#include <sys/stat.h>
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

std::string annotation_description(const std::filesystem::path& annotation) {
    return fmt::format("annotation {} (-g/--gtf)", util::debug_string(annotation));
}

// Stops when the annotation may not be read where its name leads, a folder
// too. Its name is only looked at: a FIFO opened and closed here would end
// its writer.
void check_annotation_readable(const std::filesystem::path& annotation) {
    struct stat status {};
    int error = 0;
    if (::faccessat(AT_FDCWD, annotation.c_str(), R_OK, AT_EACCESS) != 0) {
        error = errno;
    } else if (::stat(annotation.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) {
        error = EISDIR;
    }
    if (error != 0) util::stop(annotation_failure(annotation::LoadError::os(error, "open")));
}

// Stops when the annotation leads to the pipe, socket or device on standard
// input, which the alignment input `name` reads: each would read a part of
// it. A file on standard input is read anew from its start by its name.
void check_standard_input_read_once(const std::filesystem::path& annotation, const util::FileIdentity& read_there,
                                    const std::filesystem::path& name, const util::FileIdentity& standard_input) {
    if (standard_input.kind == Kind::File || read_there != standard_input) return;
    util::stop(fmt::format("The {} names standard input, which the input {} reads too: a run reads standard input once",
                           annotation_description(annotation), util::debug_string(name)));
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
    const std::string input = util::debug_string(reader.name());
    for (const std::filesystem::path& file : places.files) {
        inputs.push_back({fmt::format("the reference file {} of the input {}", util::debug_string(file), input),
                          util::resolve_name(file).identity});
    }
}

}  // namespace

std::string annotation_failure(const annotation::LoadError& error) {
    return "Failed to load annotation: " + error.debug();
}

std::vector<LocalInput> named_inputs(const cli::Settings& settings, const InputNames& names) {
    const std::filesystem::path& annotation = settings.reference_gtf_fn;
    check_annotation_readable(annotation);
    const util::FileIdentity annotation_identity = util::resolve_name(annotation).identity;
    std::vector<LocalInput> inputs;
    inputs.push_back({"the " + annotation_description(annotation), annotation_identity});
    for (const std::filesystem::path& list : names.lists) {
        inputs.push_back(
            {fmt::format("the list of inputs {}", util::debug_string(list)), util::resolve_name(list).identity});
    }
    for (const std::filesystem::path& name : names.inputs) {
        const InputSource source = bamstream::classify_input(name);
        std::optional<util::FileIdentity> identity;
        if (source.kind == InputSource::Kind::StandardInput) {
            identity = util::identify_descriptor(STDIN_FILENO);
            if (identity) check_standard_input_read_once(annotation, annotation_identity, name, *identity);
        }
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
