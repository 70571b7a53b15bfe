// Writes a GENCODE-like GTF of about the given number of rows, for the
// annotation benchmarks: genes with several transcripts, each with exons,
// CDS, UTR, start and stop codons, and the usual attributes (gene_type, tag,
// transcript_support_level, ...).
//   gtf_gen <rows> <output.gtf> [seed]

#include <array>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

namespace {

// protein_coding fills three of the six slots, so a uniform pick makes about half the genes
// coding. Only coding genes get UTR, codon and CDS rows.
constexpr std::array<const char*, 6> GENE_TYPES = {"protein_coding", "protein_coding",       "protein_coding",
                                                   "lncRNA",         "processed_pseudogene", "miRNA"};
// Each transcript draws 0 to 3 of these with replacement, so one transcript can carry the same tag
// twice.
constexpr std::array<const char*, 5> TAGS = {"basic", "CCDS", "Ensembl_canonical", "MANE_Select", "appris_principal_1"};
constexpr std::array<const char*, 6> LEVELS = {"1", "2", "3", "4", "5", "NA"};

class Generator {
public:
    // Neither opens nor closes `out`; main does both. The same seed and row count give the same
    // file.
    Generator(std::uint64_t rows, std::FILE* out, unsigned seed) : target_(rows), out_(out), random_(seed) {}

    // The count can pass target_ by a few rows: a gene or transcript row is written once it
    // starts, and one first or last exon of a coding transcript writes up to four rows before the
    // check runs again. The final flush writes what is left in the buffer.
    void run() {
        while (written_ < target_) gene();
        flush();
    }

private:
    // Both bounds are inclusive. Every draw comes from the one random_, so the order of calls
    // fixes the whole output for a seed.
    int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random_); }

    // Writes the nine GTF columns with source HAVANA and '.' for score and frame. Rows collect in
    // buffer_ and are written out once it passes 1 MiB (1 << 20 = 1,048,576 bytes), so memory
    // stays bounded.
    void row(const std::string& chrom, const char* feature, long start, long end, char strand,
             const std::string& attributes) {
        fmt::format_to(std::back_inserter(buffer_), "{}\tHAVANA\t{}\t{}\t{}\t.\t{}\t.\t{}\n", chrom, feature, start,
                       end, strand, attributes);
        ++written_;
        if (buffer_.size() > (1 << 20)) flush();
    }

    void flush() {
        std::fwrite(buffer_.data(), 1, buffer_.size(), out_);
        buffer_.clear();
    }

    void gene() {
        // chrom_index_ starts at 0, so the first gene moves to chr1 at 10,000. After that the
        // chromosome changes only once position_ passes 240,000,000. Index 23 becomes chrX and 24
        // becomes chrUn24.
        if (position_ > 240'000'000 || chrom_index_ == 0) {
            ++chrom_index_;
            position_ = 10'000;
        }
        const std::string chrom = chrom_index_ <= 22
                                      ? fmt::format("chr{}", chrom_index_)
                                      : (chrom_index_ == 23 ? "chrX" : fmt::format("chrUn{}", chrom_index_));
        const char strand = pick(0, 1) ? '+' : '-';
        const char* type = GENE_TYPES[pick(0, GENE_TYPES.size() - 1)];
        const bool coding = std::string_view(type) == "protein_coding";
        ++gene_number_;
        // gene_number_ 42 gives gene_id "ENSG00000000042.v", where v is a random 1 to 9.
        // transcript() keeps only the part before " level".
        const std::string gene_attributes = fmt::format(
            "gene_id \"ENSG{:011}.{}\"; gene_type \"{}\"; gene_name \"GENE{}\"; level 2; "
            "havana_gene \"OTTHUMG{:011}.1\";",
            gene_number_, pick(1, 9), type, gene_number_, gene_number_);
        const long gene_start = position_;
        const long gene_length = pick(5'000, 80'000);
        row(chrom, "gene", gene_start, gene_start + gene_length, strand, gene_attributes);
        // Transcripts share the gene's exons, as alternative isoforms do.
        exons_.clear();
        // Evenly spaced exon pool. Example: gene_length 40,000 and pool 8 give step 5,000, so exon
        // e starts at gene_start + 5,000·e + 0..200 and is 80 to 400 long.
        const int pool = pick(4, 16);
        const long step = gene_length / pool;
        for (int e = 0; e < pool; ++e) {
            const long start = gene_start + e * step + pick(0, 200);
            exons_.push_back({start, start + pick(80, 400)});
        }
        const int transcripts = pick(2, 6);
        for (int t = 0; t < transcripts && written_ < target_; ++t)
            transcript(chrom, strand, gene_start, gene_length, coding, gene_attributes, t);
        // position_ only grows within a chromosome, so gene rows come out in start order.
        // Neighbours are separated by a gap of 1,000 to 40,000.
        position_ += gene_length + pick(1'000, 40'000);
    }

    void transcript(const std::string& chrom, char strand, long gene_start, long gene_length, bool coding,
                    const std::string& gene_attributes, int index) {
        ++transcript_number_;
        // Drops " level 2; havana_gene …" from the gene's attributes and adds level 2 back after
        // the transcript fields.
        std::string attributes = gene_attributes.substr(0, gene_attributes.find(" level"));
        attributes += fmt::format(
            " transcript_id \"ENST{:011}.1\"; transcript_type \"{}\"; transcript_name \"GENE{}-{}\";"
            " level 2; transcript_support_level \"{}\";",
            transcript_number_, coding ? "protein_coding" : "processed_transcript", gene_number_, 201 + index,
            LEVELS[pick(0, LEVELS.size() - 1)]);
        for (int k = pick(0, 3); k > 0; --k) attributes += fmt::format(" tag \"{}\";", TAGS[pick(0, TAGS.size() - 1)]);
        row(chrom, "transcript", gene_start, gene_start + gene_length, strand, attributes);

        // Each pool exon is kept with chance 3/4. The pool always has at least 4 exons, so the
        // fallback to the first two is always in range.
        std::vector<std::pair<long, long>> chosen;
        for (const auto& exon : exons_)
            if (pick(0, 3) != 0) chosen.push_back(exon);
        if (chosen.size() < 2) chosen.assign(exons_.begin(), exons_.begin() + 2);
        const int exons = static_cast<int>(chosen.size());
        for (int e = 0; e < exons && written_ < target_; ++e) {
            auto [start, end] = chosen[e];
            // The change applies to the copy in chosen, so the same pool exon can end differently
            // in other isoforms.
            if (pick(0, 9) == 0) end += pick(-30, 30);  // an alternative splice site
            const std::string exon_attributes = attributes + fmt::format(" exon_number {}; exon_id \"ENSE{:011}.1\";",
                                                                         e + 1, transcript_number_ * 20 + e);
            row(chrom, "exon", start, end, strand, exon_attributes);
            if (!coding) continue;
            // With at least two exons, first and last are always different exons. The UTR covers
            // start..start+50 on both. The start codon is the next three bases and the stop codon
            // the three bases before end. The CDS starts after the start codon on the first exon
            // only.
            if (e == 0 || e == exons - 1) {
                row(chrom, "UTR", start, start + 50, strand, exon_attributes);
                if (e == 0) row(chrom, "start_codon", start + 51, start + 53, strand, exon_attributes);
                if (e == exons - 1) row(chrom, "stop_codon", end - 3, end - 1, strand, exon_attributes);
            }
            row(chrom, "CDS", start + (e == 0 ? 51 : 0), end, strand, exon_attributes);
        }
    }

    std::uint64_t target_;
    // Counts rows, not bytes.
    std::uint64_t written_ = 0;
    std::FILE* out_;
    std::mt19937 random_;
    std::string buffer_;
    std::vector<std::pair<long, long>> exons_;  // the current gene's exons
    int chrom_index_ = 0;
    long position_ = 0;
    // Running counters kept across chromosomes, so gene and transcript ids are unique in the file.
    long gene_number_ = 0;
    long transcript_number_ = 0;
};

}  // namespace

// Exit code 2 means bad usage and 1 means open or close failed. A non-numeric row count parses as
// 0, so only the header lines are written. The seed defaults to 1.
int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <rows> <output.gtf> [seed]\n", argv[0]);
        return 2;
    }
    std::FILE* out = std::fopen(argv[2], "wb");
    if (out == nullptr) {
        std::perror(argv[2]);
        return 1;
    }
    std::fputs("##description: generated GENCODE-like annotation for benchmarks\n##format: gtf\n", out);
    // run() ends with a flush, so all rows reach the stream before fclose.
    Generator(std::strtoull(argv[1], nullptr, 10), out, argc > 3 ? static_cast<unsigned>(std::atoi(argv[3])) : 1).run();
    return std::fclose(out) == 0 ? 0 : 1;
}
