#pragma once
// The failing-transcripts file: one buffered writer that every batch job
// shares, taking its lock for one line at a time.

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "parallel/broken_lock.hpp"
#include "util/buffered_file.hpp"

namespace tessaly::bam_scanner {

class FailingWriter {
public:
    // Creates the file; stops with `create_failure` when it cannot.
    explicit FailingWriter(const std::filesystem::path& path);

    // Writes `line` and a line feed under the lock. A write error stops the
    // job ("Failed to write transcript") and leaves the writer broken: every
    // later write stops as well, the first of them with a message of its own,
    // the others quietly.
    void write_line(std::string_view line);

    // For the last holder of a run that succeeds: writes out the buffer and
    // closes the file; stops when that fails.
    void close_or_stop();

    // For the last holder of a run that already fails: writes out the buffer
    // and closes the file, errors ignored.
    void close();

    [[nodiscard]] const std::filesystem::path& path() const { return path_; }

    // "Failed to make all transcripts path: " and the error's debug form.
    [[nodiscard]] static std::string create_failure(int error);

private:
    [[nodiscard]] std::optional<util::BufferedFile> take_file();

    std::filesystem::path path_;
    std::mutex mutex_;
    parallel::BrokenLock broken_;
    std::optional<util::BufferedFile> file_;
};

}  // namespace tessaly::bam_scanner
