#include "bamstream/alignment_reader.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>

#include <htslib/bgzf.h>
#include <htslib/cram.h>
#include <htslib/hfile.h>
#include <htslib/tbx.h>

#include "bamstream/cram_scan.hpp"
#include "bamstream/input_source.hpp"
#include "parallel/thread_start.hpp"
#include "util/debug_form.hpp"
#include "util/os_error.hpp"
#include "util/stop.hpp"

namespace tessaly::bamstream {
namespace {

// Decompressed BGZF blocks that may wait for the reader, at least.
constexpr int MIN_BGZF_QUEUE = 256;

// The most decompression threads one input is given, whatever -t says. The
// reading thread, which takes the records one by one, is what limits the
// speed: on a local BAM file it keeps pace with no more than 4 to 8
// inflating threads. Every thread holds blocks or a piece of the file in flight (ours
// some 4 MiB each, htslib's its queue and its CRAM containers), so memory
// and address space would otherwise grow with the thread count for nothing.
constexpr int MAX_DECOMPRESSION_THREADS = 16;

bool is_alignment_format(const htsFormat* format) {
    return format && (format->format == sam || format->format == bam || format->format == cram);
}

using Opened = AlignmentReader::Opened;

// Opens a file of this machine and hands htslib the descriptor: htslib takes
// no name apart (no "##idx##", no scheme) and nothing opens the name again.
std::variant<Opened, std::string> open_file(const InputSource& source) {
    const int fd = ::open(source.file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return unable_to_open(source, errno);
    struct stat status {};
    const int error = ::fstat(fd, &status) != 0 ? errno : S_ISDIR(status.st_mode) ? EISDIR : 0;
    hFILE* stream = error == 0 ? hdopen(fd, "r") : nullptr;
    if (stream == nullptr) {
        const int reason = error != 0 ? error : errno;
        ::close(fd);
        return unable_to_open(source, reason);
    }
    errno = 0;
    HtsFilePtr file(hts_hopen(stream, source.htslib_name.c_str(), "r"));
    if (!file) {
        const int reason = errno;
        hclose_abruptly(stream);
        return unable_to_open(source, reason);
    }
    return Opened{std::move(file), nullptr, fd, util::identify_descriptor(fd)};
}

// Standard input and URLs, which htslib opens itself.
std::variant<Opened, std::string> open_with_htslib(const InputSource& source) {
    errno = 0;
    HtsFilePtr file(hts_open(source.htslib_name.c_str(), "r"));
    // The system's reason, such as too many open files, tells the user what
    // to change.
    if (!file) return unable_to_open(source, errno);
    const bool standard_input = source.kind == InputSource::Kind::StandardInput;
    return Opened{std::move(file), nullptr, -1,
                  standard_input ? util::identify_descriptor(STDIN_FILENO) : std::nullopt};
}

}  // namespace

std::string_view read_error_text(ReadStatus status) {
    switch (status) {
        case ReadStatus::Truncated:
            return "truncated record in SAM/BAM/CRAM file";
        case ReadStatus::Invalid:
            return "invalid record in SAM/BAM/CRAM file";
        default:
            return "";
    }
}

std::variant<AlignmentReader, std::string> AlignmentReader::open(const std::filesystem::path& path) {
    const InputSource source = classify_input(path);
    std::variant<Opened, std::string> opened;
    switch (source.kind) {
        case InputSource::Kind::Missing:
            return not_found(source);
        case InputSource::Kind::File:
            opened = open_file(source);
            break;
        case InputSource::Kind::StandardInput:
        case InputSource::Kind::Url:
            opened = open_with_htslib(source);
            break;
    }
    if (auto* error = std::get_if<std::string>(&opened)) return std::move(*error);
    Opened& input = std::get<Opened>(opened);
    // htslib also opens other kinds of files (FASTA, an index, an empty
    // file): check what it found before asking for a header.
    if (!is_alignment_format(hts_get_format(input.file.get()))) return unable_to_open(source, 0);
    input.header.reset(sam_hdr_read(input.file.get()));
    if (!input.header) return unable_to_open(source, 0);
    return AlignmentReader(path, std::move(input));
}

AlignmentReader::AlignmentReader(std::filesystem::path name, Opened opened)
    : file_(std::move(opened.file)),
      header_(std::move(opened.header)),
      name_(std::move(name)),
      descriptor_(opened.descriptor),
      identity_(opened.identity),
      cram_(hts_get_format(file_.get())->format == cram) {}

std::string AlignmentReader::header_text() const {
    const char* text = sam_hdr_str(header_.get());
    return text ? std::string(text) : std::string();
}

std::vector<std::string_view> AlignmentReader::reference_names() const {
    const int count = sam_hdr_nref(header_.get());
    std::vector<std::string_view> names;
    names.reserve(static_cast<std::size_t>(std::max(count, 0)));
    for (int tid = 0; tid < count; ++tid) names.emplace_back(sam_hdr_tid2name(header_.get(), tid));
    return names;
}

std::optional<std::string> AlignmentReader::set_threads(int threads) {
    // A pool without threads would never decompress a block: read on the
    // reading thread instead.
    if (threads < 1) return std::nullopt;
    threads = std::min(threads, MAX_DECOMPRESSION_THREADS);
    // htslib's threaded BGZF and CRAM readers end an input that lacks its
    // end-of-file marker silently and early, dropping readable records before
    // the damage (and the CRAM one may report the damage forever); such a
    // file is decoded on the reading thread instead, which reads up to the
    // damage and reports it. So is a CRAM stream, whose marker cannot be
    // looked for in advance: the threaded CRAM reader does not tell whether
    // a stream ended with it.
    const htsFormat* format = hts_get_format(file_.get());
    if (format->format == bam && hts_check_EOF(file_.get()) == 0) return std::nullopt;
    // The threaded CRAM decoder may also end early, as if at the end, at a
    // damaged container: a CRAM is decoded on threads only when it is a local
    // file whose containers, counted beforehand, show how many records it holds.
    if (format->format == cram) {
        if (descriptor_ < 0 || hts_check_EOF(file_.get()) != 1) return std::nullopt;
        expected_records_ = cram_record_count(descriptor_);
        if (!expected_records_) return std::nullopt;
    }
    // htslib's threaded SAM parser reports a bad line again at every later
    // read and never reaches the end; SAM text is parsed on the reading thread,
    // which skips the line and reads on. Only its compression, if any, is
    // threaded.
    const bool sam_text = format->format == sam;
    if (sam_text && format->compression != bgzf) return std::nullopt;
    if (format->format == bam && start_block_reader(threads)) return std::nullopt;
    return start_htslib_threads(threads);
}

bool AlignmentReader::start_block_reader(int threads) {
    // The block reader takes the little-endian fields as they stand, and
    // reads the file at its own pace, by offset, through a descriptor of its
    // own for the file htslib reads; a file without its end-of-file marker
    // was sent to the reading thread above.
    if (std::endian::native != std::endian::little || descriptor_ < 0) return false;
    const int fd = ::fcntl(descriptor_, F_DUPFD_CLOEXEC, 0);
    if (fd < 0) return false;
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        return false;
    }
    const std::uint64_t start = static_cast<std::uint64_t>(bgzf_tell(hts_get_bgzfp(file_.get())));
    blocks_ =
        std::make_unique<BamBlockReader>(fd, start, static_cast<std::size_t>(threads), sam_hdr_nref(header_.get()));
    return true;
}

std::optional<std::string> AlignmentReader::start_htslib_threads(int threads) {
    const htsFormat* format = hts_get_format(file_.get());
    const bool sam_text = format->format == sam;
    const auto failure = [&] { return "unable to set " + std::to_string(threads) + " decompression threads"; };
    // Threads that the process's limits do not allow are reported here as
    // for the other pools; htslib would add a message of its own.
    const std::size_t stack = parallel::default_stack_bytes();
    const auto wanted = static_cast<std::size_t>(threads);
    const parallel::ThreadStart pool_start = parallel::try_start_threads(wanted, stack);
    if (pool_start.error != 0) return parallel::spawn_failure("htslib's decompression", wanted, pool_start);
    ThreadPoolPtr pool(hts_tpool_init(threads));
    if (!pool) return failure();
    // htslib's own set-up (what samtools' -@ gives) lets the threads run two
    // BGZF blocks per thread ahead of the reader. A longer queue of these
    // small blocks (64 KiB each) carries the reader over the moments when it
    // or the decompressing threads wait for a processor, as they do while the
    // batch workers run beside them (256 blocks, about 16 MiB decompressed:
    // 8% faster than 64 at 8 threads, for some 50 MB more memory, held by
    // the one input being read). CRAM keeps htslib's queue: its units of
    // work are far larger.
    const int queue = format->format == cram ? 0 : std::max(threads * 2, MIN_BGZF_QUEUE);
    if (format->compression == bgzf) {
        // htslib's BGZF reader starts a thread of its own that reads ahead,
        // and does not check that it started: without it the reading thread
        // would wait for blocks forever. A thread like it, started and ended
        // just before, shows that the process's limits allow it, and leaves
        // it its stack (the C library keeps ended threads' stacks for the
        // next ones).
        const parallel::ThreadStart start = parallel::try_start_threads(1, stack);
        if (start.error != 0) return parallel::spawn_failure("htslib's read-ahead", 1, start);
    }
    int result = 0;
    if (sam_text) {
        result = bgzf_thread_pool(hts_get_bgzfp(file_.get()), pool.get(), queue);
    } else {
        htsThreadPool shared{pool.get(), queue};
        result = hts_set_opt(file_.get(), HTS_OPT_THREAD_POOL, &shared);
    }
    if (result != 0) return failure();
    pool_ = std::move(pool);
    if (format->compression == bgzf) threaded_bgzf_ = hts_get_bgzfp(file_.get());
    return std::nullopt;
}

void AlignmentReader::close() {
    blocks_.reset();
    header_.reset();
    file_.reset();  // before the pool its threads run on
    pool_.reset();
}

ReadStatus AlignmentReader::read(bam1_t* record, Bases bases) {
    if (blocks_) return read_blocks(record, bases);
    return read_htslib(record);
}

ReadStatus AlignmentReader::read_blocks(bam1_t* record, Bases bases) {
    const BamBlockReader::Next next = blocks_->next(record, bases);
    BGZF* stream = hts_get_bgzfp(file_.get());
    switch (next.step) {
        case BamBlockReader::Step::Record:
            ++records_read_;
            return ReadStatus::Record;
        case BamBlockReader::Step::End:
            return ReadStatus::End;  // and again at every later read
        case BamBlockReader::Step::PastEnd:
            ++read_errors_;
            return ReadStatus::Invalid;
        case BamBlockReader::Step::ForHtslib:
            // htslib reads this one record on the reading thread.
            if (bgzf_seek(stream, static_cast<std::int64_t>(next.at), SEEK_SET) < 0) break;
            return read_htslib(record);
        case BamBlockReader::Step::Handover:
            // htslib reads the rest on this thread: its threaded reader gives
            // up at a damaged block header, while read on one thread it
            // finds the next block and reads on, as a run with one thread
            // does from the start. Damage is rare; speed matters less here
            // than the same records at every thread count.
            blocks_.reset();
            if (bgzf_seek(stream, static_cast<std::int64_t>(next.at), SEEK_SET) < 0) break;
            return read_htslib(record);
    }
    // The file could not be read where htslib was to take over.
    blocks_.reset();
    stream->errcode |= BGZF_ERR_IO;
    ++read_errors_;
    ended_at_damage_ = true;
    return ReadStatus::Truncated;
}

ReadStatus AlignmentReader::read_htslib(bam1_t* record) {
    if (ended_at_damage_) return ReadStatus::End;
    // htslib's threaded reader whose threads fail to allocate (a job, a
    // block, a result) ends them and reads on here, from where its read-ahead
    // had got to: the blocks they held are lost without a word. It reads on
    // here too after an error it has reported; at a stream cut short, whose
    // end it then meets at once (and reports); and at a gzip member that is
    // not BGZF, losing nothing (the stream is marked gzip then).
    const bool threads_sound = threaded_bgzf_ && threaded_bgzf_->mt && threaded_bgzf_->errcode == 0;
    const int result = sam_read1(file_.get(), header_.get(), record);
    if (threads_sound && result >= 0 && !threaded_bgzf_->mt && !threaded_bgzf_->is_gzip) util::exit_out_of_memory();
    if (result >= 0) {
        ++records_read_;
        return ReadStatus::Record;
    }
    if (result == -1) return ReadStatus::End;
    // A BGZF block that fails to decompress is skipped and reading goes on
    // with the next one; a bad SAM line is skipped and reading goes on.
    ++read_errors_;
    if (damage_ends_input()) ended_at_damage_ = true;
    return result == -2 ? ReadStatus::Truncated : ReadStatus::Invalid;
}

bool AlignmentReader::damage_ends_input() const {
    htsFile* file = file_.get();
    // htslib cannot read on after a damaged CRAM container; its threaded
    // decoder would report the same damage at every later read.
    if (hts_get_format(file)->format == cram) return true;
    // A failed read of the file, or a gzip stream (unlike BGZF, not cut into
    // blocks) that failed to inflate, fails again at every later read.
    const BGZF* bgzf = hts_get_bgzfp(file);
    return bgzf && ((bgzf->errcode & BGZF_ERR_IO) != 0 || (bgzf->is_gzip && bgzf->errcode != 0));
}

InputDamage AlignmentReader::damage() const {
    InputDamage damage{read_errors_, ended_at_damage_};
    // Records that the containers announced but that never came.
    if (expected_records_ && *expected_records_ > records_read_) {
        damage.unreadable_records = std::max(damage.unreadable_records, *expected_records_ - records_read_);
        damage.truncated = true;
    }
    htsFile* file = file_.get();
    if (!file) return damage;
    const htsFormat* format = hts_get_format(file);
    if (format->compression == bgzf) {
        const BGZF* stream = hts_get_bgzfp(file);
        damage.truncated = damage.truncated || stream->no_eof_block || (stream->errcode & BGZF_ERR_IO) != 0;
    } else if (format->format == cram) {
        cram_fd* cram = file->fp.cram;
        // CRAM 2.0 has no end-of-file container.
        const bool has_marker = cram_major_vers(cram) > 2 || (cram_major_vers(cram) == 2 && cram_minor_vers(cram) > 0);
        damage.truncated = damage.truncated || (has_marker && cram_eof(cram) != 1);
    }
    return damage;
}

}  // namespace tessaly::bamstream
