#include "bamstream/alignment_reader.hpp"

#include <sys/stat.h>

#include <algorithm>

#include <htslib/bgzf.h>
#include <htslib/tbx.h>

#include "bamstream/url.hpp"

namespace tessaly::bamstream {
namespace {

// The name htslib opens for `name`, or nothing when it is a missing file.
std::optional<std::string> htslib_name(const std::string& name) {
    if (name == "-" || name == "/dev/stdin") return std::string("-");
    if (auto url = normalise_url(name)) return url;
    struct stat status {};
    if (::stat(name.c_str(), &status) != 0) return std::nullopt;
    return name;
}

// Decompressed BGZF blocks that may wait for the reader, at least.
constexpr int MIN_BGZF_QUEUE = 256;

bool is_alignment_format(const htsFormat* format) {
    return format && (format->format == sam || format->format == bam || format->format == cram);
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

std::variant<AlignmentReader, std::string> AlignmentReader::open(const std::string& name) {
    const auto target = htslib_name(name);
    if (!target) return "file not found: " + name;
    const std::string failure = "unable to open SAM/BAM/CRAM file at " + *target;
    HtsFilePtr file(hts_open(target->c_str(), "r"));
    // hts_open also opens other kinds of files (FASTA, an index, an empty
    // file, a directory): check what it found before asking for a header.
    if (!file || !is_alignment_format(hts_get_format(file.get()))) return failure;
    HeaderPtr header(sam_hdr_read(file.get()));
    if (!header) return failure;
    return AlignmentReader(std::move(file), std::move(header));
}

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
    // htslib's threaded BGZF reader ends a BAM that lacks its end-of-file
    // marker silently and early, dropping readable records before the damage;
    // such a file is decompressed on the reading thread instead, which reads
    // up to the damage and reports it.
    const htsFormat* format = hts_get_format(file_.get());
    if (format->format == bam && bgzf_check_EOF(hts_get_bgzfp(file_.get())) == 0) return std::nullopt;
    // htslib's threaded SAM parser reports a bad line again at every later
    // read and never reaches the end; SAM text is parsed on the reading thread,
    // which skips the line and reads on. Only its compression, if any, is
    // threaded.
    const bool sam_text = format->format == sam;
    if (sam_text && format->compression != bgzf) return std::nullopt;
    const auto failure = [&] { return "unable to set " + std::to_string(threads) + " decompression threads"; };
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
    int result = 0;
    if (sam_text) {
        result = bgzf_thread_pool(hts_get_bgzfp(file_.get()), pool.get(), queue);
    } else {
        htsThreadPool shared{pool.get(), queue};
        result = hts_set_opt(file_.get(), HTS_OPT_THREAD_POOL, &shared);
    }
    if (result != 0) return failure();
    pool_ = std::move(pool);
    return std::nullopt;
}

void AlignmentReader::close() {
    header_.reset();
    file_.reset();  // before the pool its threads run on
    pool_.reset();
}

ReadStatus AlignmentReader::read(bam1_t* record) {
    const int result = sam_read1(file_.get(), header_.get(), record);
    if (result >= 0) return ReadStatus::Record;
    if (result == -1) return ReadStatus::End;
    // A damaged BGZF block ends a BAM (the next read reports the end); a bad
    // SAM line is skipped and reading goes on.
    return result == -2 ? ReadStatus::Truncated : ReadStatus::Invalid;
}

}  // namespace tessaly::bamstream
