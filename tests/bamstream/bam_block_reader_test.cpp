// Reading a local BAM file on threads of its own must give every record,
// read error and damage report that htslib's reader gives.

#include <cstring>
#include <functional>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>
#include <htslib/bgzf.h>
#include <htslib/sam.h>

#include "bamstream/alignment_reader.hpp"
#include "support/temp_dir.hpp"

namespace tessaly::bamstream {
namespace {

struct Shape {
    std::string name;
    std::uint16_t flag = 0;
    std::int32_t tid = 0;
    std::int64_t pos = 100;
    std::vector<std::uint32_t> cigar;
    std::size_t bases = 0;
    std::size_t tag_bytes = 0;  // a text tag of this length, when not 0
    // A CG tag holds the CIGAR, as for alignments of more than 65535 operations.
    bool cigar_in_tag = false;
    bool cigar_disagrees = false;  // the CIGAR's query length differs from the bases
};

std::uint32_t op(std::uint32_t length, int kind) { return bam_cigar_gen(length, kind); }

RecordPtr make(const Shape& shape) {
    auto record = make_record();
    const std::string bases(shape.bases, 'A');
    const std::string qualities(shape.bases, 30);
    std::vector<std::uint32_t> cigar = shape.cigar;
    if (shape.cigar_in_tag)
        cigar = {op(static_cast<std::uint32_t>(shape.bases), BAM_CSOFT_CLIP), op(10, BAM_CREF_SKIP)};
    EXPECT_GE(bam_set1(record.get(), shape.name.size(), shape.name.c_str(), shape.flag, shape.tid, shape.pos, 60,
                       cigar.size(), cigar.data(), -1, -1, 0, shape.bases, bases.c_str(),
                       shape.bases ? qualities.c_str() : nullptr, 0),
              0);
    if (shape.cigar_disagrees) bam_get_cigar(record.get())[0] += 1 << BAM_CIGAR_SHIFT;
    if (shape.cigar_in_tag) {
        EXPECT_EQ(bam_aux_update_array(record.get(), "CG", 'I', static_cast<std::uint32_t>(shape.cigar.size()),
                                       const_cast<std::uint32_t*>(shape.cigar.data())),
                  0);
    }
    if (shape.tag_bytes > 0) {
        const std::string text(shape.tag_bytes, 'x');
        EXPECT_EQ(bam_aux_append(record.get(), "XT", 'Z', static_cast<int>(text.size() + 1),
                                 reinterpret_cast<const std::uint8_t*>(text.c_str())),
                  0);
    }
    return record;
}

void write_bam(const std::string& path, const std::vector<Shape>& shapes) {
    samFile* out = sam_open(path.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    sam_hdr_t* header = sam_hdr_init();
    ASSERT_EQ(sam_hdr_add_lines(header, "@SQ\tSN:chr1\tLN:100000000\n@SQ\tSN:chr2\tLN:1000000\n", 0), 0);
    ASSERT_EQ(sam_hdr_write(out, header), 0);
    for (const Shape& shape : shapes) ASSERT_GE(sam_write1(out, header, make(shape).get()), 0) << shape.name;
    sam_hdr_destroy(header);
    ASSERT_EQ(sam_close(out), 0);
}

struct Read {
    ReadStatus status;
    bam1_core_t core{};
    std::vector<std::uint8_t> data;
};

struct Outcome {
    std::vector<Read> reads;
    InputDamage damage;
};

// Every read of `path`, on htslib's reading thread (threads 0) or with threads.
Outcome read_all(const std::string& path, int threads, Bases bases) {
    auto opened = AlignmentReader::open(path);
    auto& reader = std::get<AlignmentReader>(opened);
    if (threads > 0) {
        EXPECT_EQ(reader.set_threads(threads), std::nullopt);
    }
    Outcome outcome;
    auto record = make_record();
    for (;;) {
        const ReadStatus status = reader.read(record.get(), bases);
        if (status == ReadStatus::End) break;
        Read read{status, {}, {}};
        if (status == ReadStatus::Record) {
            read.core = record->core;
            read.data.assign(record->data, record->data + record->l_data);
        }
        outcome.reads.push_back(std::move(read));
    }
    outcome.damage = reader.damage();
    return outcome;
}

// What a record is without its bases: what `Bases::Dropped` may give.
Read without_bases(const Read& read) {
    if (read.status != ReadStatus::Record) return read;
    Read kept = read;
    const std::size_t head = read.core.l_qname + 4 * std::size_t{read.core.n_cigar};
    const std::size_t bases = (read.core.l_qseq + 1) / 2 + read.core.l_qseq;
    kept.data.erase(kept.data.begin() + static_cast<std::ptrdiff_t>(head),
                    kept.data.begin() + static_cast<std::ptrdiff_t>(head + bases));
    kept.core.l_qseq = 0;
    return kept;
}

void expect_same_reads(const Outcome& got, const Outcome& expected, const std::string& what) {
    ASSERT_EQ(got.reads.size(), expected.reads.size()) << what;
    for (std::size_t i = 0; i < got.reads.size(); ++i) {
        const Read& a = got.reads[i];
        const Read& b = expected.reads[i];
        ASSERT_EQ(a.status, b.status) << what << " read " << i;
        EXPECT_EQ(std::memcmp(&a.core, &b.core, sizeof a.core), 0) << what << " read " << i;
        EXPECT_EQ(a.data, b.data) << what << " read " << i;
    }
    EXPECT_EQ(got.damage, expected.damage) << what;
}

std::vector<Shape> varied_records() {
    std::vector<Shape> shapes;
    for (int i = 0; i < 3000; ++i) {
        Shape shape;
        // names of every length modulo 4, so that every amount of padding shows
        shape.name = "m" + std::to_string(i) + std::string(static_cast<std::size_t>(i % 4), 'n') + "/ccs";
        shape.tid = i % 2;
        shape.pos = 1000 + 37 * i;
        shape.bases = static_cast<std::size_t>(50 + (i * 7919) % 900);
        const auto half = static_cast<std::uint32_t>(shape.bases / 2);
        shape.cigar = {op(half, BAM_CMATCH), op(3, BAM_CDEL),
                       op(static_cast<std::uint32_t>(shape.bases) - half, BAM_CMATCH)};
        if (i % 10 == 3) shape.tag_bytes = 200;
        if (i % 97 == 5) {  // unmapped, without a CIGAR
            shape.flag = BAM_FUNMAP;
            shape.cigar.clear();
        }
        if (i % 131 == 7) shape.bases = 0;  // no bases stored
        shapes.push_back(shape);
    }
    return shapes;
}

TEST(BamBlockReader, GivesEveryRecordAsHtslibDoesWithAndWithoutBases) {
    test::TempDir dir;
    std::vector<Shape> shapes = varied_records();
    // Records longer than a block, and one longer than many blocks, so
    // that records go on into later blocks and later pieces.
    Shape long_record{"long/ccs", 0, 0, 500, {op(5000, BAM_CMATCH)}, 5000, 150000};
    Shape longest_record{"longest/ccs", 0, 1, 900, {op(100, BAM_CMATCH)}, 100, 4 << 20};
    shapes.insert(shapes.begin() + 10, long_record);
    shapes.insert(shapes.begin() + 1500, longest_record);
    shapes.push_back(long_record);
    const std::string path = dir / "varied.bam";
    write_bam(path, shapes);

    const Outcome expected = read_all(path, 0, Bases::Kept);
    ASSERT_EQ(expected.reads.size(), shapes.size());
    for (const int threads : {1, 3}) {
        expect_same_reads(read_all(path, threads, Bases::Kept), expected,
                          "bases kept, threads " + std::to_string(threads));
        Outcome trimmed = expected;
        for (Read& read : trimmed.reads) read = without_bases(read);
        expect_same_reads(read_all(path, threads, Bases::Dropped), trimmed, "bases dropped");
    }
}

TEST(BamBlockReader, LeavesToHtslibTheRecordsItWouldChangeOrReject) {
    test::TempDir dir;
    std::vector<Shape> shapes = varied_records();
    shapes.resize(40);
    // The CIGAR's query length disagrees with the bases: a read error.
    shapes[6].cigar_disagrees = true;
    // The CIGAR kept in a CG tag is read out of it.
    shapes[9].cigar = {op(40, BAM_CMATCH), op(20, BAM_CINS), op(40, BAM_CMATCH)};
    shapes[9].bases = 100;
    shapes[9].cigar_in_tag = true;
    // A first soft clip as long as the bases, but no CG tag: kept as it is.
    shapes[12].cigar = {op(static_cast<std::uint32_t>(shapes[12].bases), BAM_CSOFT_CLIP), op(5, BAM_CREF_SKIP)};
    const std::string path = dir / "odd.bam";
    write_bam(path, shapes);

    const Outcome expected = read_all(path, 0, Bases::Kept);
    ASSERT_EQ(expected.reads[6].status, ReadStatus::Invalid);
    ASSERT_EQ(expected.reads[9].core.n_cigar, 3U);
    expect_same_reads(read_all(path, 3, Bases::Kept), expected, "odd records");
}

// Damage found in a file's blocks: htslib reads on from the record where
// they stop and reports what it finds, as it does reading on one thread
// from the start. (htslib's threaded reader, which a file named by URL
// gets, ends a file at a broken block header, without the records before.)
TEST(BamBlockReader, HandsDamageOverToHtslibWhereTheRecordsStop) {
    test::TempDir dir;
    const std::string path = dir / "damaged.bam";
    write_bam(path, varied_records());
    std::vector<char> bytes;
    {
        FILE* in = std::fopen(path.c_str(), "rb");
        ASSERT_NE(in, nullptr);
        char buffer[65536];
        for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, in)) > 0;)
            bytes.insert(bytes.end(), buffer, buffer + got);
        std::fclose(in);
    }
    const auto write = [&](const std::string& name, const std::vector<char>& content) {
        FILE* out = std::fopen((dir / name).c_str(), "wb");
        std::fwrite(content.data(), 1, content.size(), out);
        std::fclose(out);
        return (dir / name).native();
    };
    std::vector<char> flipped = bytes;
    flipped[flipped.size() / 2] ^= 0x55;  // inside some block's compressed data
    std::vector<char> bad_header = bytes;
    // The gzip magic of the block after the one that holds the byte in the
    // middle: find a header and break it.
    for (std::size_t at = bytes.size() / 3; at + 4 < bytes.size(); ++at) {
        if (bytes[at] == 31 && static_cast<unsigned char>(bytes[at + 1]) == 139 && bytes[at + 2] == 8 &&
            bytes[at + 3] == 4) {
            bad_header[at] = 0;
            break;
        }
    }
    // An end-of-file marker amid the data: the file again after its own.
    std::vector<char> twice = bytes;
    twice.insert(twice.end(), bytes.begin(), bytes.end());
    for (const auto& [name, content] : std::vector<std::pair<std::string, std::vector<char>>>{
             {"flipped.bam", flipped}, {"bad_header.bam", bad_header}, {"twice.bam", twice}}) {
        const std::string damaged = write(name, content);
        const Outcome expected = read_all(damaged, 0, Bases::Kept);
        expect_same_reads(read_all(damaged, 3, Bases::Kept), expected, name);
    }
}

// Writes the decompressed stream of `from`, after `edit`, again in blocks of
// 64 KiB as it goes: the header no longer has blocks of its own, and the
// first record starts amid a block.
void rewrap(
    const std::string& from, const std::string& to,
    const std::function<void(std::string&)>& edit = [](std::string&) {}) {
    BGZF* in = bgzf_open(from.c_str(), "r");
    BGZF* out = bgzf_open(to.c_str(), "w");
    ASSERT_TRUE(in && out);
    std::string stream;
    std::vector<char> buffer(100000);
    for (ssize_t got; (got = bgzf_read(in, buffer.data(), buffer.size())) > 0;) stream.append(buffer.data(), got);
    edit(stream);
    ASSERT_EQ(bgzf_write(out, stream.data(), stream.size()), static_cast<ssize_t>(stream.size()));
    ASSERT_EQ(bgzf_close(in), 0);
    ASSERT_EQ(bgzf_close(out), 0);
}

TEST(BamBlockReader, ReadsFromWhereTheHeaderEndsAmidABlock) {
    test::TempDir dir;
    std::vector<Shape> shapes = varied_records();
    shapes.resize(200);
    write_bam(dir / "plain.bam", shapes);
    const std::string path = dir / "rewrapped.bam";
    rewrap(dir / "plain.bam", path);
    const Outcome expected = read_all(path, 0, Bases::Kept);
    ASSERT_EQ(expected.reads.size(), shapes.size());
    expect_same_reads(read_all(path, 3, Bases::Kept), expected, "rewrapped");

    // Names without their NUL get one, whether or not their padding has room.
    const std::string unended = dir / "unended.bam";
    rewrap(dir / "plain.bam", unended, [](std::string& stream) {
        for (const std::string name : {"m1n/ccs", "m2nn/ccs", "m3nnn/ccs", "m4/ccs"}) {
            const std::size_t at = stream.find(name + '\0');
            ASSERT_NE(at, std::string::npos) << name;
            stream[at + name.size()] = 'x';
        }
    });
    const Outcome unended_expected = read_all(unended, 0, Bases::Kept);
    ASSERT_EQ(std::string(reinterpret_cast<const char*>(unended_expected.reads[1].data.data())), "m1n/ccsx");
    expect_same_reads(read_all(unended, 3, Bases::Kept), unended_expected, "names without NUL");
    Outcome trimmed = unended_expected;
    for (Read& read : trimmed.reads) read = without_bases(read);
    expect_same_reads(read_all(unended, 3, Bases::Dropped), trimmed, "names without NUL, bases dropped");
}

// The size of the buffer that reading all of `path` gave the record read into.
std::size_t record_buffer_after_reading(const std::string& path, int threads) {
    auto opened = AlignmentReader::open(path);
    auto& reader = std::get<AlignmentReader>(opened);
    if (threads > 0) {
        EXPECT_EQ(reader.set_threads(threads), std::nullopt);
    }
    auto record = make_record();
    while (reader.read(record.get()) != ReadStatus::End) {
    }
    return record->m_data;
}

// A record whose length goes past the end of the file: htslib's reader
// makes room for the whole length (gigabytes, for a damaged length) before
// it finds the file's end; read on threads, the record is refused first,
// with the same read error and end. Sizes that do not fit the length are
// left to htslib, which fails the record at once and reads on.
TEST(BamBlockReader, RefusesARecordLongerThanTheRestOfTheFile) {
    test::TempDir dir;
    std::vector<Shape> shapes = varied_records();
    shapes.resize(200);
    write_bam(dir / "plain.bam", shapes);
    constexpr std::int32_t DAMAGED_LENGTH = 64 << 20;
    struct Case {
        std::string name;
        std::size_t record;
        bool sizes_fit;
    };
    const Case cases[] = {
        {"near the end", 192, true},
        {"the last", 199, true},
        {"bases that do not fit", 192, false},
    };
    for (const Case& c : cases) {
        const std::string path = dir / "long.bam";
        rewrap(dir / "plain.bam", path, [&](std::string& stream) {
            const std::size_t name = stream.find(shapes[c.record].name + '\0');
            ASSERT_NE(name, std::string::npos) << c.name;
            char* record = stream.data() + name - 36;  // its length and fixed fields come first
            std::memcpy(record, &DAMAGED_LENGTH, 4);
            if (!c.sizes_fit) std::memset(record + 20, 0xff, 4);  // -1 bases
        });
        const Outcome expected = read_all(path, 0, Bases::Kept);
        ASSERT_EQ(expected.reads.at(c.record).status, ReadStatus::Invalid) << c.name;
        expect_same_reads(read_all(path, 3, Bases::Kept), expected, c.name);
        if (c.sizes_fit) {
            EXPECT_GE(record_buffer_after_reading(path, 0), std::size_t{DAMAGED_LENGTH}) << c.name;
            EXPECT_LT(record_buffer_after_reading(path, 3), std::size_t{1} << 20) << c.name;
        }
    }
}

}  // namespace
}  // namespace tessaly::bamstream
