#include "bam_scanner/inputs.hpp"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <variant>

#include <fmt/format.h>

#include "bam_scanner/read_group.hpp"
#include "bamstream/fofn.hpp"
#include "bamstream/input_source.hpp"
#include "logging/logger.hpp"
#include "util/debug_form.hpp"
#include "util/descriptor_reserve.hpp"
#include "util/stop.hpp"

namespace tessaly::bam_scanner {
namespace {

constexpr std::string_view LOG_TARGET = "tessaly::bam_scanner";

// Descriptors kept free while the inputs are opened, for what the run opens
// after them: a lock file for each output name, the annotation (and the pipe
// of an xz), the outputs and their temporary files, and a second descriptor
// for the input being read.
constexpr std::size_t DESCRIPTORS_AFTER_INPUTS = 64;

// How reference `id` of a list reads in a message: `is "chr9"` or `is missing`.
template <class Name>
std::string reference_at(const std::vector<Name>& names, std::size_t id) {
    return id < names.size() ? "is " + util::debug_string(std::string_view(names[id])) : "is missing";
}

// Stops when a later input names other references than the first one: its
// records' reference ids would be read with the first input's names (chrX
// reads reported as chr9).
void check_same_references(const std::vector<std::filesystem::path>& names,
                           const std::vector<bamstream::AlignmentReader>& readers,
                           const std::vector<std::string>& first_references) {
    const std::string first = util::debug_string(names[0]);
    for (std::size_t i = 1; i < readers.size(); ++i) {
        const std::vector<std::string_view> references = readers[i].reference_names();
        const auto id = detail::first_difference(first_references, references);
        if (!id) continue;
        const std::string other = util::debug_string(names[i]);
        util::stop(fmt::format(
            "The reference names of input {} differ from those of the first input {}: "
            "reference {} {} in {} but {} in {}. Every input must name the same "
            "references in the same order.",
            other, first, *id, reference_at(references, *id), other, reference_at(first_references, *id), first));
    }
}

}  // namespace

namespace detail {

std::optional<std::size_t> first_difference(const std::vector<std::string>& first,
                                            const std::vector<std::string_view>& other) {
    const std::size_t common = std::min(first.size(), other.size());
    for (std::size_t id = 0; id < common; ++id) {
        if (first[id] != other[id]) return id;
    }
    if (first.size() != other.size()) return common;
    return std::nullopt;
}

}  // namespace detail

ReferenceDictionary reference_dictionary(std::string header_text) {
    while (!header_text.empty() && header_text.back() == '\n') header_text.pop_back();
    if (!header_text.empty()) header_text += '\n';
    bamstream::HeaderPtr header(sam_hdr_parse(header_text.size(), header_text.c_str()));
    if (!header) util::stop("Failed to parse the header of the first input");
    auto names = std::make_shared<std::vector<std::string>>();
    auto ids = std::make_shared<transcript::NameToTid>();
    const int count = sam_hdr_nref(header.get());
    names->reserve(static_cast<std::size_t>(std::max(count, 0)));
    for (int tid = 0; tid < count; ++tid) {
        std::string name = sam_hdr_tid2name(header.get(), tid);
        if (!util::is_valid_utf8(name)) {
            util::stop("Reference name is not valid UTF-8: " + util::debug_string(util::display_path(name)));
        }
        (*ids)[name] = tid;
        names->push_back(std::move(name));
    }
    return {std::move(names), std::move(ids)};
}

InputNames expand_input_names(const cli::Settings& settings) {
    TLOG_DEBUG("reading bam fofn");
    InputNames names;
    for (const auto& name : settings.bam_fn) {
        auto part = bamstream::fofn_reduce(name, &names.lists);
        names.inputs.insert(names.inputs.end(), std::make_move_iterator(part.begin()),
                            std::make_move_iterator(part.end()));
    }
    if (names.inputs.empty()) {
        TLOG_ERROR("No input bam files were found.");
        util::exit_process(util::ExitStatus::IoError);
    }
    for (const auto& name : names.inputs) TLOG_DEBUG("input bam file: {}", util::display_path(name));
    return names;
}

std::string open_failure(const std::filesystem::path& name, const std::string& reader_error) {
    return "failed to open path " + util::display_path(name) + " (" + util::debug_string("Error: " + reader_error) +
           ")";
}

OpenedInputs open_inputs(const cli::Settings& settings) { return open_inputs(expand_input_names(settings).inputs); }

OpenedInputs open_inputs(const std::vector<std::filesystem::path>& names) {
    OpenedInputs inputs;
    {
        const util::DescriptorReserve reserve(DESCRIPTORS_AFTER_INPUTS);
        bool standard_input_taken = false;
        for (const auto& name : names) {
            // Standard input is read once: a second reader would find the
            // middle of what the first one read.
            const bamstream::InputSource source = bamstream::classify_input(name);
            if (source.kind == bamstream::InputSource::Kind::StandardInput) {
                if (standard_input_taken) util::stop(open_failure(name, bamstream::unable_to_open(source, 0)));
                standard_input_taken = true;
            }
            auto opened = bamstream::AlignmentReader::open(name);
            if (auto* error = std::get_if<std::string>(&opened)) util::stop(open_failure(name, *error));
            inputs.readers.push_back(std::get<bamstream::AlignmentReader>(std::move(opened)));
        }
    }
    const std::string header_text = inputs.readers.front().header_text();
    inputs.rg_info = read_group_info(header_text);
    inputs.references = reference_dictionary(header_text);
    check_same_references(names, inputs.readers, *inputs.references.target_names);
    return inputs;
}

void start_decompression(bamstream::AlignmentReader& reader, const cli::Settings& settings) {
    const int threads = static_cast<int>(std::min<std::uint64_t>(settings.threads, 1024));
    if (auto error = reader.set_threads(threads)) util::stop("Failed to set threads: " + *error);
}

}  // namespace tessaly::bam_scanner
