#include "bam_scanner/breakgroup_writer.hpp"

#include <map>
#include <string_view>

#include <fmt/format.h>

#include "logging/logger.hpp"
#include "util/debug_form.hpp"
#include "util/os_error.hpp"
#include "util/stop.hpp"

namespace tessaly::bam_scanner {
namespace {

constexpr std::string_view LOG_TARGET = "tessaly::bam_scanner";

// The failure's reason, then the file it names.
[[noreturn]] void stop_write_failure(std::string_view what, int error, const std::filesystem::path& path) {
    util::stop(fmt::format("{}: {} to path {}", what, util::os_error_display(error), util::debug_string(path)));
}

// Writes the batches in number order, holding those that come early.
class OrderedBatches {
public:
    OrderedBatches(util::BufferedFile& file, const std::filesystem::path& path) : file_(file), path_(path) {}

    void add(BatchText batch) {
        waiting_.emplace(batch.number, std::move(batch.text));
        while (!waiting_.empty() && waiting_.begin()->first == next_) write_first();
    }

    // Writes what still waits, in order, past the numbers that never came.
    void finish() {
        while (!waiting_.empty()) write_first();
    }

private:
    void write_first() {
        const auto first = waiting_.begin();
        ++written_;
        if (!first->second.empty()) {
            // Numbered as written, from 1: the batch's place in the file.
            TLOG_TRACE("Writing batch {}", written_);
            first->second += '\n';
            if (const int error = file_.write(first->second); error != 0)
                stop_write_failure("Failed to write output summary", error, path_);
        }
        next_ = first->first + 1;
        waiting_.erase(first);
    }

    util::BufferedFile& file_;
    const std::filesystem::path& path_;
    std::map<std::size_t, std::string> waiting_;
    std::size_t next_ = 0;
    std::size_t written_ = 0;
};

}  // namespace

void breakgroup_writer(parallel::Receiver<BatchText> receiver, std::string header, util::BufferedFile file,
                       const std::filesystem::path& path) {
    header += '\n';
    if (const int error = file.write(header); error != 0)
        stop_write_failure("Failed to write breakgroup header", error, path);
    OrderedBatches batches(file, path);
    while (auto batch = receiver.recv()) batches.add(std::move(*batch));
    batches.finish();
    // The buffer's last bytes reach the file only here: a full disk or a
    // failed close must not leave a short file behind a successful run.
    file.close_or_stop(path);
}

}  // namespace tessaly::bam_scanner
