// Writes a large BAM of long-read RNA alignments on a GTF's transcripts, for
// the discover benchmark: spliced =/X CIGARs with a few mismatches and small
// indels, soft clips, full sequences and qualities, and on a few percent of
// the reads a fusion of two transcripts (a primary record with an "SA" tag
// and its supplementary record): half of these reads belong to 2,000
// recurring fusion events whose sizes follow Zipf's law (a few of thousands
// of reads, many of a few), the others are each a fusion of its own. On a few percent of the plain reads, if
// asked, one intron holds an exon that the annotation lacks, near its middle
// with a few bases of jitter, so that many reads share few such segments.
//   bam_gen <genes.gtf> <reads> <output.bam> [fusion percent (3)] [seed (1)] [novel exon percent (0)]

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

#include <fmt/format.h>
#include <htslib/sam.h>

namespace {

struct Exon {
    long start;  // 0-based
    long end;    // exclusive
};

struct Transcript {
    int tid;
    bool forward;
    std::vector<Exon> exons;
};

struct Genome {
    std::vector<std::string> names;
    std::vector<long> lengths;
    std::vector<Transcript> transcripts;
};

// Exon rows grouped by transcript id; transcripts with overlapping or
// unordered exons are left out.
Genome read_gtf(const char* path) {
    std::ifstream in(path);
    if (!in) {
        std::perror(path);
        std::exit(1);
    }
    Genome genome;
    std::unordered_map<std::string, int> chrom_ids;
    std::map<std::string, Transcript> by_id;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::string chrom, source, feature, start, end, score, strand;
        fields >> chrom >> source >> feature >> start >> end >> score >> strand;
        if (feature != "exon") continue;
        const auto at = line.find("transcript_id \"");
        if (at == std::string::npos) continue;
        const std::string id = line.substr(at + 15, line.find('"', at + 15) - at - 15);
        auto [chrom_it, added] = chrom_ids.emplace(chrom, static_cast<int>(genome.names.size()));
        if (added) {
            genome.names.push_back(chrom);
            genome.lengths.push_back(0);
        }
        const long e = std::stol(end);
        genome.lengths[chrom_it->second] = std::max(genome.lengths[chrom_it->second], e + 100'000);
        auto& t = by_id[id];
        t.tid = chrom_it->second;
        t.forward = strand == "+";
        t.exons.push_back({std::stol(start) - 1, e});
    }
    for (auto& [id, t] : by_id) {
        std::sort(t.exons.begin(), t.exons.end(), [](const Exon& a, const Exon& b) { return a.start < b.start; });
        bool ordered = t.exons.size() >= 2;
        for (std::size_t i = 1; i < t.exons.size(); ++i) ordered = ordered && t.exons[i].start > t.exons[i - 1].end;
        if (ordered) genome.transcripts.push_back(std::move(t));
    }
    return genome;
}

class ReadMaker {
public:
    explicit ReadMaker(unsigned seed) : random_(seed) {}

    int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random_); }

    // The alignment of one transcript's exons (a random run of them): CIGAR
    // operations in reference order, leftmost position, query length and edits.
    struct Alignment {
        std::vector<std::uint32_t> cigar;
        long pos = 0;
        int query_length = 0;
        int edits = 0;
    };

    // A random run of the transcript's exons; see `align_exons`.
    Alignment align(const Transcript& t, int clip_left, int clip_right, bool novel = false) {
        const int n = static_cast<int>(t.exons.size());
        const int first = pick(0, std::max(0, n - 3));
        const int last = pick(std::min(n - 1, first + 1), n - 1);
        return align_exons(t, first, last, clip_left, clip_right, novel);
    }

    // The alignment of the exons `first` to `last` of a transcript. With
    // `novel`, its first intron of 600 bases or more holds an unannotated
    // exon of about 100 bases.
    Alignment align_exons(const Transcript& t, int first, int last, int clip_left, int clip_right, bool novel = false) {
        Alignment a;
        a.pos = t.exons[first].start;
        if (clip_left) add(a, BAM_CSOFT_CLIP, clip_left);
        for (int e = first; e <= last; ++e) {
            if (e > first) {
                long from = t.exons[e - 1].end;
                if (novel && t.exons[e].start - from >= 600) {
                    novel = false;
                    const long start = from + (t.exons[e].start - from) / 2 - 50 + pick(-3, 3);
                    const int length = 100 + pick(-3, 3);
                    add(a, BAM_CREF_SKIP, static_cast<int>(start - from));
                    exon_ops(a, length);
                    from = start + length;
                }
                add(a, BAM_CREF_SKIP, static_cast<int>(t.exons[e].start - from));
            }
            exon_ops(a, static_cast<int>(t.exons[e].end - t.exons[e].start));
        }
        if (clip_right) add(a, BAM_CSOFT_CLIP, clip_right);
        return a;
    }

    // Picks an index by the weights (fixed when the generator is made).
    std::size_t pick_weighted(std::discrete_distribution<std::size_t>& weights) { return weights(random_); }

    std::string sequence(int length) {
        std::string s(length, 'A');
        for (auto& c : s) c = "ACGT"[pick(0, 3)];
        return s;
    }

    std::string qualities(int length) {
        std::string q(length, 93);
        for (auto& c : q) {
            if (pick(0, 49) == 0) c = static_cast<char>(pick(5, 60));
        }
        return q;
    }

private:
    static void add(Alignment& a, int op, int length) {
        if (!a.cigar.empty() && bam_cigar_op(a.cigar.back()) == static_cast<std::uint32_t>(op)) {
            a.cigar.back() += static_cast<std::uint32_t>(length) << BAM_CIGAR_SHIFT;
        } else {
            a.cigar.push_back(bam_cigar_gen(length, op));
        }
        if (bam_cigar_type(op) & 1) a.query_length += length;
    }

    // Matches with a mismatch every ~200 bases and a small indel every ~1000.
    void exon_ops(Alignment& a, int length) {
        while (length > 0) {
            const int run = std::min(length, pick(20, 400));
            const int roll = pick(0, 99);
            if (roll < 50 && run > 2) {
                add(a, BAM_CEQUAL, run - 1);
                add(a, BAM_CDIFF, 1);
                ++a.edits;
            } else if (roll < 60 && run > 2) {
                add(a, BAM_CEQUAL, run - 1);
                add(a, roll < 55 ? BAM_CINS : BAM_CDEL, 1);
                ++a.edits;
                if (roll >= 55) add(a, BAM_CEQUAL, 1);  // a deletion never ends an exon
            } else {
                add(a, BAM_CEQUAL, run);
            }
            length -= run;
        }
    }

    std::mt19937 random_;
};

// One recurring fusion: reads join transcript `a`, ending with its exon
// `a_last`, to transcript `b`, starting with its exon `b_first`, so that they
// share one junction.
struct FusionEvent {
    const Transcript* a;
    int a_last;
    const Transcript* b;
    int b_first;
};

// Recurring fusions with sizes by Zipf's law: the first events take
// thousands of reads, most take a few.
constexpr int RECURRING_EVENTS = 2000;
constexpr double ZIPF_EXPONENT = 1.1;

std::vector<FusionEvent> make_fusion_events(const Genome& genome, ReadMaker& maker) {
    const int count = static_cast<int>(genome.transcripts.size());
    std::vector<FusionEvent> events;
    for (int i = 0; i < RECURRING_EVENTS; ++i) {
        const Transcript& a = genome.transcripts[maker.pick(0, count - 1)];
        const Transcript& b = genome.transcripts[maker.pick(0, count - 1)];
        events.push_back({&a, maker.pick(0, static_cast<int>(a.exons.size()) - 1), &b,
                          maker.pick(0, static_cast<int>(b.exons.size()) - 1)});
    }
    return events;
}

std::discrete_distribution<std::size_t> zipf_weights(std::size_t count) {
    std::vector<double> weights(count);
    for (std::size_t k = 0; k < count; ++k) weights[k] = 1.0 / std::pow(static_cast<double>(k + 1), ZIPF_EXPONENT);
    return std::discrete_distribution<std::size_t>(weights.begin(), weights.end());
}

// A fusion read: its first part on `a`, its second part on `b`.
struct FusionRead {
    const Transcript& a;
    const Transcript& b;
    ReadMaker::Alignment first;
    ReadMaker::Alignment second;
};

// A read of a recurring event (half of the fusion reads).
FusionRead recurring_fusion(ReadMaker& maker, const std::vector<FusionEvent>& events,
                            std::discrete_distribution<std::size_t>& weights) {
    const FusionEvent& event = events[maker.pick_weighted(weights)];
    const int b_exons = static_cast<int>(event.b->exons.size());
    return {*event.a, *event.b, maker.align_exons(*event.a, maker.pick(0, event.a_last), event.a_last, 0, 0),
            maker.align_exons(*event.b, event.b_first, maker.pick(event.b_first, b_exons - 1), 0, 0)};
}

// A read whose fusion no other read shares: `a` and a random second transcript.
FusionRead fusion_of_its_own(ReadMaker& maker, const Genome& genome, const Transcript& a) {
    const int count = static_cast<int>(genome.transcripts.size());
    const Transcript& b = genome.transcripts[maker.pick(0, count - 1)];
    auto first = maker.align(a, 0, 0);
    return {a, b, std::move(first), maker.align(b, 0, 0)};
}

std::string cigar_text(const std::vector<std::uint32_t>& cigar) {
    std::string out;
    for (auto op : cigar) out += fmt::format("{}{}", bam_cigar_oplen(op), bam_cigar_opchr(op));
    return out;
}

void write_record(samFile* out, sam_hdr_t* header, bam1_t* record, const std::string& name, std::uint16_t flag, int tid,
                  const ReadMaker::Alignment& a, const std::string& seq, const std::string& qual,
                  const std::string& sa) {
    if (bam_set1(record, name.size(), name.c_str(), flag, tid, a.pos, 60, a.cigar.size(), a.cigar.data(), -1, -1, 0,
                 seq.size(), seq.c_str(), qual.c_str(), 0) < 0) {
        std::fprintf(stderr, "bam_set1 failed\n");
        std::exit(1);
    }
    const std::int32_t nm = a.edits;
    bam_aux_append(record, "NM", 'i', sizeof nm, reinterpret_cast<const std::uint8_t*>(&nm));
    if (!sa.empty())
        bam_aux_append(record, "SA", 'Z', sa.size() + 1, reinterpret_cast<const std::uint8_t*>(sa.c_str()));
    if (sam_write1(out, header, record) < 0) {
        std::fprintf(stderr, "write failed\n");
        std::exit(1);
    }
}

std::string sa_entry(const Genome& g, int tid, const ReadMaker::Alignment& a, bool forward) {
    return fmt::format("{},{},{},{},60,{};", g.names[tid], a.pos + 1, forward ? '+' : '-', cigar_text(a.cigar),
                       a.edits);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr,
                     "usage: %s <genes.gtf> <reads> <output.bam> [fusion percent] [seed] [novel exon percent]\n",
                     argv[0]);
        return 2;
    }
    const Genome genome = read_gtf(argv[1]);
    if (genome.transcripts.empty()) {
        std::fprintf(stderr, "no multi-exon transcripts in %s\n", argv[1]);
        return 1;
    }
    const long reads = std::atol(argv[2]);
    const int fusion_percent = argc > 4 ? std::atoi(argv[4]) : 3;
    ReadMaker maker(argc > 5 ? static_cast<unsigned>(std::atoi(argv[5])) : 1);
    const int novel_percent = argc > 6 ? std::atoi(argv[6]) : 0;

    std::string text = "@HD\tVN:1.6\tSO:unsorted\n";
    for (std::size_t i = 0; i < genome.names.size(); ++i) {
        text += fmt::format("@SQ\tSN:{}\tLN:{}\n", genome.names[i], genome.lengths[i]);
    }
    text += "@RG\tID:bench\tSM:bench_sample\tDS:READTYPE=TRANSCRIPT\n";
    sam_hdr_t* header = sam_hdr_parse(text.size(), text.c_str());
    samFile* out = sam_open(argv[3], "wb");
    if (!header || !out || hts_set_threads(out, 4) != 0 || sam_hdr_write(out, header) < 0) {
        std::fprintf(stderr, "cannot write %s\n", argv[3]);
        return 1;
    }
    bam1_t* record = bam_init1();
    const int count = static_cast<int>(genome.transcripts.size());
    const std::vector<FusionEvent> events = make_fusion_events(genome, maker);
    auto event_weights = zipf_weights(events.size());
    for (long i = 0; i < reads; ++i) {
        const std::string name = fmt::format("m84000_bench/{}/ccs", i);
        const Transcript& transcript = genome.transcripts[maker.pick(0, count - 1)];
        if (maker.pick(0, 99) >= fusion_percent) {
            const int clip_left = maker.pick(0, 20), clip_right = maker.pick(0, 20);
            // Drawn only when novel exons are asked for.
            const bool novel = novel_percent > 0 && maker.pick(0, 99) < novel_percent;
            const auto aln = maker.align(transcript, clip_left, clip_right, novel);
            write_record(out, header, record, name, transcript.forward ? 0 : BAM_FREVERSE, transcript.tid, aln,
                         maker.sequence(aln.query_length), maker.qualities(aln.query_length), "");
            continue;
        }
        // A fusion: each record soft-clips the other record's part.
        auto [a, b, first, second] = maker.pick(0, 1) == 0 ? recurring_fusion(maker, events, event_weights)
                                                           : fusion_of_its_own(maker, genome, transcript);
        const int first_length = first.query_length, second_length = second.query_length;
        first.cigar.push_back(bam_cigar_gen(second_length, BAM_CSOFT_CLIP));
        second.cigar.insert(second.cigar.begin(), bam_cigar_gen(first_length, BAM_CSOFT_CLIP));
        const int total = first_length + second_length;
        const std::string seq = maker.sequence(total), qual = maker.qualities(total);
        write_record(out, header, record, name, a.forward ? 0 : BAM_FREVERSE, a.tid, first, seq, qual,
                     sa_entry(genome, b.tid, second, b.forward));
        write_record(out, header, record, name, BAM_FSUPPLEMENTARY | (b.forward ? 0 : BAM_FREVERSE), b.tid, second, seq,
                     qual, sa_entry(genome, a.tid, first, a.forward));
    }
    bam_destroy1(record);
    sam_hdr_destroy(header);
    return sam_close(out) == 0 ? 0 : 1;
}
