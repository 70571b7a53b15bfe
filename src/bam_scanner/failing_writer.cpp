/*
 * Opens the failing-transcripts file on construction and stops if it cannot be created. Writes
 * happen under a mutex, so one writer can be shared across threads. A failed write marks the
 * writer broken, and every later write stops at once. The file is handed out once under the lock.
 * close_or_stop reports close errors and close ignores them.
 */
#include "bam_scanner/failing_writer.hpp"

#include <utility>

#include <fmt/format.h>

#include "util/os_error.hpp"
#include "util/stop.hpp"

namespace tessaly::bam_scanner {

namespace {

std::optional<util::BufferedFile> create_or_stop(const std::filesystem::path& path) {
    int error = 0;
    auto file = util::BufferedFile::create(path, error);
    if (!file) util::stop(FailingWriter::create_failure(error));
    return file;
}

}  // namespace

FailingWriter::FailingWriter(const std::filesystem::path& path) : path_(path), file_(create_or_stop(path)) {}

std::string FailingWriter::create_failure(int error) {
    return "Failed to make all transcripts path: " + util::os_error_debug(error);
}

void FailingWriter::write_line(std::string_view line) {
    std::lock_guard lock(mutex_);
    // An earlier failed write makes this write stop before touching the file.
    broken_.stop_if_broken([] { return fmt::format("{}: PoisonError {{ .. }}", util::FAILED_RESULT); });
    int error = file_->write(line);
    // The line end is written only if the line itself was written.
    if (!error) error = file_->write("\n");
    if (error) {
        broken_.mark();
        util::stop("Failed to write transcript: " + util::os_error_debug(error));
    }
}

std::optional<util::BufferedFile> FailingWriter::take_file() {
    std::lock_guard lock(mutex_);
    // Leaves nullopt, so a second close of either kind does nothing.
    return std::exchange(file_, std::nullopt);
}

void FailingWriter::close_or_stop() {
    if (auto file = take_file()) file->close_or_stop(path_);
}

void FailingWriter::close() {
    if (auto file = take_file()) (void)file->close();
}

}  // namespace tessaly::bam_scanner
