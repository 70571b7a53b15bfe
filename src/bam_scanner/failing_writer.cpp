#include "bam_scanner/failing_writer.hpp"

#include <fmt/format.h>

#include "util/os_error.hpp"
#include "util/stop.hpp"

namespace tessaly::bam_scanner {

namespace {

std::optional<util::BufferedFile> create_or_stop(const std::filesystem::path& path) {
    int error = 0;
    auto file = util::BufferedFile::create(path, error);
    if (!file) util::stop("Failed to make all transcripts path: " + util::os_error_debug(error));
    return file;
}

}  // namespace

FailingWriter::FailingWriter(const std::filesystem::path& path) : file_(create_or_stop(path)) {}

void FailingWriter::write_line(std::string_view line) {
    std::lock_guard lock(mutex_);
    if (broken_) util::stop(fmt::format("{}: PoisonError {{ .. }}", util::FAILED_RESULT));
    int error = file_->write(line);
    if (!error) error = file_->write("\n");
    if (error) {
        broken_ = true;
        util::stop("Failed to write transcript: " + util::os_error_debug(error));
    }
}

void FailingWriter::close() {
    std::lock_guard lock(mutex_);
    file_.reset();
}

}  // namespace tessaly::bam_scanner
