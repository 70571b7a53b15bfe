#pragma once
// Turning the input names of `discover` into open readers, and what the run
// takes from the first input's header: the read groups and the reference
// dictionary that serves the records of every input.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bamstream/alignment_reader.hpp"
#include "cli/settings.hpp"
#include "transcript/block_hits.hpp"
#include "util/rg_info.hpp"

namespace tessaly::bam_scanner {

// Reference names by reference id, and each name's id (a repeated name keeps
// its last id).
struct ReferenceDictionary {
    std::shared_ptr<const std::vector<std::string>> target_names;
    std::shared_ptr<const transcript::NameToTid> target_ids;
};

struct OpenedInputs {
    std::vector<bamstream::AlignmentReader> readers;  // in input-list order
    util::RGInfo rg_info;
    ReferenceDictionary references;
};

// The inputs of a run once its lists of inputs are read.
struct InputNames {
    std::vector<std::filesystem::path> inputs;  // in reading order
    std::vector<std::filesystem::path> lists;   // every list (".fofn") read for them
};

// Expands `settings.bam_fn` (lists of inputs). No input at all ends the
// process with status 74.
[[nodiscard]] InputNames expand_input_names(const cli::Settings& settings);

// The stop message for an input that cannot be opened: "failed to open path
// NAME (\"Error: \" and the reader error)".
[[nodiscard]] std::string open_failure(const std::filesystem::path& name, const std::string& reader_error);

// Opens every input and reads the first header. An input that cannot be
// opened (standard input named a second time too), or a later input whose
// reference names are not those of the first (in the same order), stops the
// run. Some descriptors are kept free meanwhile, for the files a run opens
// after its inputs: the open-file limit is met here, if anywhere.
[[nodiscard]] OpenedInputs open_inputs(const std::vector<std::filesystem::path>& names);
// `open_inputs` of `expand_input_names`.
[[nodiscard]] OpenedInputs open_inputs(const cli::Settings& settings);

// Gives an opened input its `settings.threads` decompression threads; stops
// the run when htslib cannot. Called when the input's turn to be read comes,
// not when it is opened: a list of hundreds of inputs would otherwise hold
// hundreds of thread pools, each reading ahead into memory of its own.
void start_decompression(bamstream::AlignmentReader& reader, const cli::Settings& settings);

// The reference dictionary of a header text, parsed afresh by htslib. Stops
// on a reference name that is not UTF-8.
[[nodiscard]] ReferenceDictionary reference_dictionary(std::string header_text);

namespace detail {
// The first reference id at which `other` differs from `first`, counting an
// id that only one of them has; nothing when both are the same.
[[nodiscard]] std::optional<std::size_t> first_difference(const std::vector<std::string>& first,
                                                          const std::vector<std::string_view>& other);
}  // namespace detail

}  // namespace tessaly::bam_scanner
