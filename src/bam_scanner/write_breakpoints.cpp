#include "bam_scanner/write_breakpoints.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "parallel/global_pool.hpp"
#include "util/buffered_file.hpp"
#include "util/debug_form.hpp"
#include "util/number_format.hpp"
#include "util/stop.hpp"

namespace tessaly::bam_scanner {

namespace {

// Identities print with 4 significant digits, enough to tell 0.93 from 0.9301.
constexpr int IDENTITY_DIGITS = 4;

// The lines are made in blocks of this many pairs, a round of blocks side by
// side on the work-stealing pool, and written in order: made by one thread,
// the file would be the last output of a run to be done.
constexpr std::size_t PAIRS_PER_BLOCK = 4096;
// Blocks per round, for each worker: enough to even out the workers, while
// the texts of a round stay a few megabytes, reused from round to round.
constexpr std::size_t BLOCKS_PER_WORKER = 2;

void append_strand(std::string& out, bool strand) { out += strand ? '+' : '-'; }

// "-" for an absent list, else the values joined by ",", each by `append_one`.
template <class T, class AppendOne>
void append_list(std::string& out, const util::SharedList<T>& values, AppendOne append_one) {
    if (!values) {
        out += '-';
        return;
    }
    for (std::size_t i = 0; i < values->size(); ++i) {
        if (i > 0) out += ',';
        append_one(out, (*values)[i]);
    }
}

[[noreturn]] void stop_write_failure(const std::filesystem::path& path) {
    util::stop("Failed to write breakpoints to file " + util::display_path(path));
}

}  // namespace

namespace detail {

void append_mapqs(std::string& out, const util::SharedList<std::uint8_t>& mapqs) {
    append_list(out, mapqs, [](std::string& text, std::uint8_t mapq) { util::append_decimal(text, unsigned{mapq}); });
}

void append_identities(std::string& out, const util::SharedList<float>& identities) {
    append_list(out, identities, [](std::string& text, float identity) {
        util::append_g_float(text, static_cast<double>(identity), IDENTITY_DIGITS);
    });
}

void append_breakpoint_line(std::string& line, std::size_t index, const types::BreakpointPair& pair,
                            std::string_view read_name) {
    const types::Breakpoint& source = pair.source;
    const types::Breakpoint& sink = pair.sink;
    line += source.rname;
    line += '\t';
    util::append_decimal(line, source.pos);
    line += '\t';
    // (the last position's successor does not fit a signed 64-bit value)
    if (source.pos >= 0)
        util::append_decimal(line, static_cast<std::uint64_t>(source.pos) + 1u);
    else
        util::append_decimal(line, source.pos + 1);
    // The id: BPP<index>:<source rname><strand>><sink rname><strand>|<source gid>><sink gid>
    line += "\tBPP";
    util::append_decimal(line, index);
    line += ':';
    line += source.rname;
    append_strand(line, source.strand);
    line += '>';
    line += sink.rname;
    append_strand(line, sink.strand);
    line += '|';
    line += source.gid;
    line += '>';
    line += sink.gid;
    line += '\t';
    append_strand(line, source.strand);
    line += '\t';
    util::append_decimal(line, int{source.flag});
    line += '\t';
    line += sink.rname;
    line += '\t';
    util::append_decimal(line, sink.pos);
    line += '\t';
    append_strand(line, sink.strand);
    line += '\t';
    util::append_decimal(line, int{sink.flag});
    line += '\t';
    line += read_name;
    line += '\t';
    append_mapqs(line, pair.mapqs_before);
    line += '\t';
    append_mapqs(line, pair.mapqs_after);
    line += '\t';
    append_identities(line, pair.identities_before);
    line += '\t';
    append_identities(line, pair.identities_after);
    line += '\n';
}

}  // namespace detail

std::string format_mapqs(const util::SharedList<std::uint8_t>& mapqs) {
    std::string text;
    detail::append_mapqs(text, mapqs);
    return text;
}

std::string format_identities(const util::SharedList<float>& identities) {
    std::string text;
    detail::append_identities(text, identities);
    return text;
}

void write_breakpoints(std::filesystem::path breakpoint_bed, std::shared_ptr<const types::SortedPairs> pairs,
                       std::shared_ptr<const ThreadResults> results) {
    int error = 0;
    auto file = util::BufferedFile::create(breakpoint_bed, error);
    if (!file) util::stop(fmt::format("Failed to open path {} for writing", util::debug_string(breakpoint_bed)));
    if (file->write(detail::BREAKPOINTS_HEADER) != 0) stop_write_failure(breakpoint_bed);

    const std::vector<transcript::Transcript>& transcripts = results->transcripts;
    const types::PairRefs& sorted = pairs->order;
    const std::size_t count = sorted.size();
    // Checked first, in order, so that a broken list always names its first bad pair.
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint64_t transcript_id = sorted[i].source.transcript_id;
        if (transcript_id >= transcripts.size()) {
            util::stop(fmt::format("Breakpoint pair {} names transcript {} of a list of {}", i, transcript_id,
                                   transcripts.size()));
        }
    }
    const std::size_t blocks = (count + PAIRS_PER_BLOCK - 1) / PAIRS_PER_BLOCK;
    std::vector<std::string> texts(std::max<std::size_t>(parallel::global_pool_threads(), 1) * BLOCKS_PER_WORKER);
    for (std::size_t first = 0; first < blocks; first += texts.size()) {
        const std::size_t round = std::min(texts.size(), blocks - first);
        parallel::for_each_index(round, [&](std::size_t k) {
            std::string& text = texts[k];
            text.clear();
            const std::size_t begin = (first + k) * PAIRS_PER_BLOCK;
            const std::size_t end = std::min(count, begin + PAIRS_PER_BLOCK);
            for (std::size_t i = begin; i < end; ++i) {
                const types::BreakpointPair& pair = sorted[i];
                detail::append_breakpoint_line(text, i, pair, transcripts[pair.source.transcript_id].name);
            }
        });
        for (std::size_t k = 0; k < round; ++k) {
            if (file->write(texts[k]) != 0) stop_write_failure(breakpoint_bed);
        }
    }
    // The buffer's last bytes reach the file only here: a full disk or a
    // failed close must not leave a short file behind a successful run.
    if (file->close() != 0) stop_write_failure(breakpoint_bed);
}

}  // namespace tessaly::bam_scanner
