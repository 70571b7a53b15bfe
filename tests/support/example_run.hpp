#pragma once
// Runs `tessaly discover` on the example data (examples/) or on another
// input, for the tests that check whole output files.

#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/run_process.hpp"
#include "support/temp_dir.hpp"

namespace tessaly::test {

inline const std::string EXAMPLE_READS = TESSALY_SOURCE_DIR "/examples/reads.bam";
inline const std::string EXAMPLE_GENES = TESSALY_SOURCE_DIR "/examples/genes.gtf";

// `tessaly discover -g GENES OPTIONS... INPUT`.
inline ProcessResult discover_run(const std::vector<std::string>& options, const std::string& input = EXAMPLE_READS,
                                  const std::string& genes = EXAMPLE_GENES) {
    std::vector<std::string> args{TESSALY_BINARY, "discover", "-g", genes};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back(input);
    return run_process(args);
}

// An events file without its TIME and COMMAND lines, which differ from run to run.
inline std::string without_run_lines(const std::string& file) {
    std::string kept;
    std::istringstream lines(file);
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with("##TIME=") || line.starts_with("##COMMAND=")) continue;
        kept += line + "\n";
    }
    return kept;
}

// The content of every file in `folder`, by file name (the lines that tell
// the time and the command of the run left out).
inline std::map<std::string, std::string> output_files(const std::filesystem::path& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        files[entry.path().filename().string()] = without_run_lines(read_file(entry.path()));
    }
    return files;
}

}  // namespace tessaly::test
