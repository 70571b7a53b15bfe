#pragma once
// The failing-transcripts file: one buffered writer that every batch job
// shares, taking its lock for one line at a time.

#include <filesystem>
#include <mutex>
#include <optional>
#include <string_view>

#include "util/buffered_file.hpp"

namespace tessaly::bam_scanner {

class FailingWriter {
public:
    // Creates the file; stops with "Failed to make all transcripts path" when
    // it cannot.
    explicit FailingWriter(const std::filesystem::path& path);

    // Writes `line` and a line feed under the lock. A write error stops the
    // job ("Failed to write transcript") and leaves the writer broken: every
    // later write stops as well.
    void write_line(std::string_view line);

    // For the last holder: writes out the buffer (errors ignored) and closes.
    void close();

private:
    std::mutex mutex_;
    bool broken_ = false;
    std::optional<util::BufferedFile> file_;
};

}  // namespace tessaly::bam_scanner
