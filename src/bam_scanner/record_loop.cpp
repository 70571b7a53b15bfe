/*
 * Reads every record of each input in turn through one reused record, skips unreadable records and
 * those the "rc" filter drops, checks each read name, and copies the rest into batches from the
 * recycler that go to the caller's submit callback once they hold batch_size records. Batches are
 * numbered from 1, and the last partial batch is sent after every input is done. Each input's
 * damage is logged and counted once it has been read, and the input is closed before the next one
 * opens. The returned counts are final.
 */
#include "bam_scanner/record_loop.hpp"

#include <string_view>
#include <utility>

#include "bam_scanner/inputs.hpp"
#include "logging/logger.hpp"
#include "util/debug_form.hpp"
#include "util/stop.hpp"

namespace tessaly::bam_scanner {
namespace {

constexpr std::string_view LOG_TARGET = "tessaly::bam_scanner";

// The view points into the record's own buffer, so it stays valid only until the next read refills
// that record.
std::string_view read_name(const bam1_t& record) {
    // l_qname counts the name's terminating NULs (one to four).
    std::string_view name(bam_get_qname(&record), record.core.l_qname);
    while (!name.empty() && name.back() == '\0') name.remove_suffix(1);
    return name;
}

// An undamaged input is neither logged nor counted; a damaged one counts once however many records
// it lost. One lost record logs "record" and three log "records". The CRAM hint appears only when
// records were unreadable, not for a truncation alone.
void report_damage(const bamstream::AlignmentReader& reader, ReadCounts& counts) {
    const bamstream::InputDamage damage = reader.damage();
    if (!damage.any()) return;
    ++counts.damaged_inputs;
    TLOG_ERROR("Input {} is damaged: {} unreadable record{} skipped{}{}", util::debug_string(reader.name()),
               damage.unreadable_records, damage.unreadable_records == 1 ? "" : "s",
               damage.truncated ? "; it ends early (truncated), and any records after that point are missing" : "",
               reader.is_cram() && damage.unreadable_records > 0
                   ? " (a CRAM input cannot be read either where its reference is not found: see REF_PATH)"
                   : "");
}

}  // namespace

namespace detail {

// A record without an rc tag is kept, any nonzero integer keeps it, and only zero drops it. For an
// 'A' tag the character's byte is the value, so rc:A:0 is byte 48 and is kept. Float, string and
// array tags stop the run.
RealCell real_cell_check(const bam1_t& record) {
    const std::uint8_t* tag = bam_aux_get(&record, "rc");
    if (!tag) return RealCell::Keep;
    std::int64_t value = 0;
    switch (tag[0]) {
        case 'A':
            value = tag[1];
            break;
        case 'c':
        case 'C':
        case 's':
        case 'S':
        case 'i':
        case 'I':
            value = bam_aux2i(tag);
            break;
        default:
            util::stop("Invalid rc tag type. Expected an integer type.");
    }
    return value == 0 ? RealCell::Drop : RealCell::Keep;
}

// Plain case-sensitive substring search anywhere in the name: "sample_ccs_1" matches and "CCS_1"
// does not.
bool has_read_kind_marker(std::string_view name) {
    return name.find("ccs") != name.npos || name.find("transcript") != name.npos || name.find("molecule") != name.npos;
}

}  // namespace detail

ReadCounts read_records(std::vector<bamstream::AlignmentReader>& readers, const cli::Settings& settings,
                        bamstream::BatchRecycler& recycler, const SubmitBatch& submit) {
    ReadCounts counts;
    std::uint64_t batch_counter = 0;
    // The batch, and each one after it, comes from the recycler, and every full one is passed to
    // submit by value.
    bamstream::RecordBatch batch = recycler.take();
    // Every record is read into this one, whose buffer stays in the cache,
    // and the batch keeps a copy of what the conversion needs of it.
    const bamstream::RecordPtr read = bamstream::make_record();
    for (auto& reader : readers) {
        start_decompression(reader, settings);
        for (;;) {
            bam1_t* record = read.get();
            // The batch keeps no bases: they need not be copied.
            const auto status = reader.read(record, bamstream::Bases::Dropped);
            if (status == bamstream::ReadStatus::End) break;
            // Any status other than End or Record counts as one invalid record, and reading goes
            // on from the same reader.
            if (status != bamstream::ReadStatus::Record) {
                ++counts.invalid_records;
                TLOG_TRACE("Error: {}. Skipping malformed line {}", bamstream::read_error_text(status),
                           counts.invalid_records);
                continue;
            }
            // Filtered records are counted apart and never reach a batch, so they are not part of
            // total_reads.
            if (settings.real_cell_filtering && detail::real_cell_check(*record) == detail::RealCell::Drop) {
                ++counts.real_cell_filtered;
                continue;
            }
            const auto name = read_name(*record);
            if (!util::is_valid_utf8(name)) util::stop("non-utf8 record name");
            // A single name without a marker ends the whole process, even after earlier batches
            // have been submitted.
            if (!detail::has_read_kind_marker(name)) {
                TLOG_ERROR("Unknown data type in input {}", util::debug_string(settings.bam_fn));
                util::exit_process(util::ExitStatus::IoError);
            }
            batch.add(*record, reader.match_ops());
            if (batch.size() >= settings.batch_size) {
                ++batch_counter;
                TLOG_DEBUG("Processing batch: {}, {} records from {}", batch_counter,
                           batch_counter * settings.batch_size, util::debug_string(settings.bam_fn));
                // std::exchange hands the full batch to submit and puts a fresh one in its place
                // in one step; the fresh one is requested with the full batch's data capacity.
                const std::size_t data_bytes = batch.data_capacity();
                submit(std::exchange(batch, recycler.take(data_bytes)), batch_counter);
            }
        }
        report_damage(reader, counts);
        // Its records are all in batches by now: its threads and read-ahead
        // buffers are not needed while the next inputs are read.
        reader.close();
    }
    // batch_counter still counts only full batches here. With batch_size 1000, three full batches
    // and 250 records left over, the total is 3250.
    counts.total_reads = static_cast<std::int64_t>(batch_counter * settings.batch_size + batch.size());
    if (!batch.empty()) {
        ++batch_counter;
        TLOG_INFO("Processing last batch ({}) of size {}", batch_counter, batch.size());
        submit(std::move(batch), batch_counter);
    }
    return counts;
}

}  // namespace tessaly::bam_scanner
