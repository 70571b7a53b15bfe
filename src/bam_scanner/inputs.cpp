#include "bam_scanner/inputs.hpp"

#include <variant>

#include "bam_scanner/read_group.hpp"
#include "bamstream/fofn.hpp"
#include "logging/logger.hpp"
#include "util/debug_form.hpp"
#include "util/stop.hpp"

namespace tessaly::bam_scanner {
namespace {

constexpr std::string_view LOG_TARGET = "tessaly::bam_scanner";

std::vector<std::string> expand_inputs(const std::vector<std::string>& names) {
    TLOG_DEBUG("reading bam fofn");
    std::vector<std::string> expanded;
    for (const auto& name : names) {
        auto part = bamstream::fofn_reduce(name);
        expanded.insert(expanded.end(), std::make_move_iterator(part.begin()), std::make_move_iterator(part.end()));
    }
    if (expanded.empty()) {
        TLOG_ERROR("No input bam files were found.");
        util::exit_process(util::ExitStatus::IoError);
    }
    for (const auto& name : expanded) TLOG_DEBUG("input bam file: {}", name);
    return expanded;
}

}  // namespace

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

OpenedInputs open_inputs(const cli::Settings& settings) {
    const auto names = expand_inputs(settings.bam_fn);
    OpenedInputs inputs;
    for (const auto& name : names) {
        auto opened = bamstream::AlignmentReader::open(name);
        if (auto* error = std::get_if<std::string>(&opened)) {
            util::stop("failed to open path " + name + " (" + util::debug_string("Error: " + *error) + ")");
        }
        inputs.readers.push_back(std::get<bamstream::AlignmentReader>(std::move(opened)));
    }
    const std::string header_text = inputs.readers.front().header_text();
    inputs.rg_info = read_group_info(header_text);
    inputs.references = reference_dictionary(header_text);
    return inputs;
}

void start_decompression(bamstream::AlignmentReader& reader, const cli::Settings& settings) {
    const int threads = static_cast<int>(std::min<std::uint64_t>(settings.threads, 1024));
    if (auto error = reader.set_threads(threads)) util::stop("Failed to set threads: " + *error);
}

}  // namespace tessaly::bam_scanner
