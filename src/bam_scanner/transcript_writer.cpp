/*
 * Writes each kept transcript's printed form as one line of a buffered file, in list order. The
 * run stops if the file cannot be created or a line cannot be written.
 */
#include "bam_scanner/transcript_writer.hpp"

#include <fmt/format.h>

#include "util/buffered_file.hpp"
#include "util/debug_form.hpp"
#include "util/stop.hpp"

namespace tessaly::bam_scanner {

std::string transcripts_create_failure(const std::filesystem::path& path) {
    return "Failed to open transcript_writer output to " + util::debug_string(path);
}

void transcript_writer(std::filesystem::path path, std::shared_ptr<const ThreadResults> results) {
    int error = 0;
    auto file = util::BufferedFile::create(path, error);
    if (!file) util::stop(transcripts_create_failure(path));
    std::string line;
    for (std::size_t i = 0; i < results->transcripts.size(); ++i) {
        line.clear();
        results->transcripts[i].format(line);
        // The length is taken before the line feed, so a failure message quotes the transcript
        // text without it.
        const std::size_t text_length = line.size();
        line += '\n';
        if (file->write(line) != 0) {
            util::stop(fmt::format("Failed to write transcript #{} ({}) to file {}", i,
                                   std::string_view(line).substr(0, text_length), util::debug_string(path)));
        }
    }
    // The last buffered lines: a full disk here would cut the file short.
    file->close_or_stop(path);
}

}  // namespace tessaly::bam_scanner
