#pragma once
// The main thread's reading loop: every record of every input in turn,
// unreadable records counted and skipped, the real-cell filter, the read-name
// checks, and the cut into numbered batches.

#include <cstdint>
#include <functional>
#include <vector>

#include "bamstream/alignment_reader.hpp"
#include "bamstream/record_batch.hpp"
#include "cli/settings.hpp"

namespace tessaly::bam_scanner {

struct ReadCounts {
    std::int64_t total_reads = 0;         // records handed to batches
    std::int64_t real_cell_filtered = 0;  // dropped for an "rc" value of 0
    std::int64_t invalid_records = 0;     // unreadable, skipped
    std::int64_t damaged_inputs = 0;      // inputs with unreadable records, or truncated
};

// Receives a full batch, or the last partial one, with its number (1, 2, ...).
using SubmitBatch = std::function<void(bamstream::RecordBatch batch, std::uint64_t number)>;

// Reads all `readers` in order and hands the batches of `batch_size` records
// to `submit`, taking empty batches from `recycler`. Each damaged input (see
// `bamstream::InputDamage`) is logged as an error once it has been read, and
// counted; reading goes on. A read name that is not
// UTF-8 or an "rc" tag of a non-integer type stops the run; a read name
// without "ccs", "transcript" or "molecule" ends the process with status 74.
[[nodiscard]] ReadCounts read_records(std::vector<bamstream::AlignmentReader>& readers, const cli::Settings& settings,
                                      bamstream::BatchRecycler& recycler, const SubmitBatch& submit);

namespace detail {
// What the real-cell filter decides for one record.
enum class RealCell { Keep, Drop };
[[nodiscard]] RealCell real_cell_check(const bam1_t& record);
// True when a read name shows the expected kind of data.
[[nodiscard]] bool has_read_kind_marker(std::string_view name);
}  // namespace detail

}  // namespace tessaly::bam_scanner
