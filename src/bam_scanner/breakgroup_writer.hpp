#pragma once
// The writer of the events file: the only thread that writes it. It writes
// the header, then the text of every scoring batch in batch order, whatever
// order the batches finish in, so that the file is the same at every
// thread count.

#include <filesystem>
#include <string>

#include "bam_scanner/group_batch.hpp"
#include "parallel/channel.hpp"
#include "util/buffered_file.hpp"

namespace tessaly::bam_scanner {

// Writes `header` and a line end, then receives batch texts until every
// sender is gone: a batch that arrives before those numbered below it waits
// until they are written. A non-empty text is written with a line end; an
// empty one writes nothing. Batches still waiting when the channel closes
// (one before them never came) are written in order. Flushes and closes the
// file. Stops (util::StopError) when any byte cannot be written, the last
// write-out and the close included; every such message names `path`, the
// file's name.
void breakgroup_writer(parallel::Receiver<BatchText> receiver, std::string header, util::BufferedFile file,
                       const std::filesystem::path& path);

}  // namespace tessaly::bam_scanner
