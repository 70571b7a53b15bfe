#pragma once
// The transcripts file: every kept transcript of the run, one line each.

#include <filesystem>
#include <memory>
#include <string>

#include "bam_scanner/thread_results.hpp"

namespace tessaly::bam_scanner {

// Writes every transcript of `results` in list order as its printed form and
// a line feed. Stops when the file cannot be created, written or closed.
void transcript_writer(std::filesystem::path path, std::shared_ptr<const ThreadResults> results);

// "Failed to open transcript_writer output to " and the quoted path.
[[nodiscard]] std::string transcripts_create_failure(const std::filesystem::path& path);

}  // namespace tessaly::bam_scanner
