#!/usr/bin/env bash
# Makes the small alignment fixtures of the input tests (run from anywhere;
# needs samtools). The outputs are committed; rerun after changing this file.
set -euo pipefail
cd "$(dirname "$0")"

# A 2 kb reference of two chromosomes, fixed sequence.
awk 'BEGIN { srand(7); split("ACGT", b, "");
  for (c = 1; c <= 2; c++) { printf ">chr%d\n", c; s = "";
    for (i = 0; i < 1000; i++) s = s b[int(rand() * 4) + 1];
    for (i = 1; i <= 1000; i += 60) print substr(s, i, 60) } }' > ref.fa
samtools faidx ref.fa

header() {
  printf '@HD\tVN:1.6\tSO:unsorted\n@SQ\tSN:chr1\tLN:1000\n@SQ\tSN:chr2\tLN:1000\n'
  printf '@RG\tID:grp1\tSM:first\tPL:PACBIO\tDS:READTYPE=CCS\n'
  printf '@RG\tID:grp2\tSM:second\tPM:SEQUELII\n'
  printf '@CO\tfree text comment\n'
}
# One record: name, flag, chromosome, 1-based position, then optional tags.
record() {
  local name=$1 flag=$2 chrom=$3 pos=$4; shift 4
  local seq; seq=$(samtools faidx ref.fa "$chrom:$pos-$((pos + 49))" | tail -n +2 | tr -d '\n')
  local line; line=$(printf '%s\t%s\t%s\t%s\t60\t50=\t*\t0\t0\t%s\t*' "$name" "$flag" "$chrom" "$pos" "$seq")
  for tag in "$@"; do line+=$'\t'"$tag"; done
  printf '%s\n' "$line"
}

# Writes INPUT as the CRAM OUTPUT against REFERENCE, with further options of
# samtools view. samtools names a reference given by file by its full path
# (UR) in every @SQ line, which would tell the folder this script ran in: the
# @SQ lines get their checksums (M5) from a first conversion, and the CRAM is
# made from the records under those lines, its reference found by checksum in
# a folder of REFERENCE's sequences (each in a file named by its M5).
to_cram() {
  local reference=$1 input=$2 output=$3; shift 3
  local cache name; cache=$(mktemp -d)
  cut -f1 "$reference.fai" | while read -r name; do
    samtools faidx "$reference" "$name" | tail -n +2 | tr -d '\n' | tr '[:lower:]' '[:upper:]' > "$cache/sequence"
    mv "$cache/sequence" "$cache/$(md5sum < "$cache/sequence" | cut -d' ' -f1)"
  done
  samtools view --no-PG -C -T "$reference" -o "$cache/named.cram" "$input"
  { samtools view --no-PG -H "$cache/named.cram" | sed 's/\tUR:[^\t]*//'; samtools view "$input"; } |
    REF_PATH="$cache/%s" REF_CACHE= samtools view --no-PG -C "$@" -o "$output" -
  rm -r "$cache"
}

{ header
  record m1/ccs 0 chr1 101
  record read2_transcript 16 chr1 201 rc:i:0
  record mol3_molecule 0 chr2 301 rc:i:1
  record cccs4/ccs/fl 0 chr2 401
} > small.sam
samtools view --no-PG -b -o small.bam small.sam
to_cram ref.fa small.sam small.cram --output-fmt-option embed_ref=1
gzip -n -c small.sam > small.sam.gz

# rc tags of every kind for real-cell filtering.
{ header
  record a_ccs 0 chr1 101 rc:i:0
  record b_ccs 0 chr1 101 rc:A:0
  record c_ccs 0 chr1 101
  record d_ccs 0 chr1 101 rc:C:2
  record e_ccs 0 chr1 101 rc:A:x
} > real_cell.sam
{ header; record f_ccs 0 chr1 101 rc:f:0; } > rc_float.sam

# A read name without any of the expected markers, after good records.
{ header; record m1/ccs 0 chr1 101; record m2/ccs 0 chr1 111; record plain_read 0 chr1 121; } > unknown_kind.sam

# A SAM with an unparsable line between good ones.
{ header; record m1/ccs 0 chr1 101; printf 'bad_ccs\t0\tchr1\tx\t60\t50=\t*\t0\t0\t*\t*\n'
  record m3/ccs 0 chr1 121; } > bad_line.sam

# No read groups, no records.
printf '@HD\tVN:1.6\n@SQ\tSN:chrA\tLN:10\n' > header_only.sam

# Enough records for several BGZF blocks, then cut inside a block.
{ header; for i in $(seq 1 6000); do record "r${i}_ccs" 0 chr1 $((i % 900 + 1)); done; } > many.sam
samtools view --no-PG -b -o many.bam many.sam
head -c $(($(stat -c %s many.bam) * 2 / 3)) many.bam > truncated.bam

# Damaged inputs, each read as far as it can be.
# Edits a BAM: "flip" inverts a byte in the middle of its second BGZF block
# (the first holds the header); the others change its decompressed data and
# compress it again: "bad-name" gives the second record a name length of 0,
# "extra-ref" makes the header claim one reference more than it holds.
edit_bam() {
  python3 - "$@" <<'EOF'
import gzip, struct, sys, zlib
source, target, edit = sys.argv[1:4]
data = open(source, 'rb').read()

def bgzf(raw):
    out = bytearray()
    for at in range(0, len(raw), 65280):
        chunk = raw[at:at + 65280]
        packer = zlib.compressobj(6, zlib.DEFLATED, -15)
        deflated = packer.compress(chunk) + packer.flush()
        out += struct.pack('<BBBBIBBHBBHH', 31, 139, 8, 4, 0, 0, 255, 6, 66, 67, 2, len(deflated) + 25)
        out += deflated + struct.pack('<II', zlib.crc32(chunk), len(chunk))
    return bytes(out) + bytes.fromhex('1f8b08040000000000ff0600424302001b0003000000000000000000')

if edit == 'flip':
    first = struct.unpack_from('<H', data, 16)[0] + 1
    second = struct.unpack_from('<H', data, first + 16)[0] + 1
    out = bytearray(data)
    out[first + second // 2] ^= 0xFF
else:
    raw = bytearray(gzip.decompress(data))
    at = 8 + struct.unpack_from('<i', raw, 4)[0]
    n_ref = struct.unpack_from('<i', raw, at)[0]
    if edit == 'extra-ref':
        struct.pack_into('<i', raw, at, n_ref + 1)
    else:
        at += 4
        for _ in range(n_ref):
            at += 8 + struct.unpack_from('<i', raw, at)[0]
        at += 4 + struct.unpack_from('<i', raw, at)[0]  # past the first record
        raw[at + 12] = 0  # l_read_name
    out = bgzf(bytes(raw))
open(target, 'wb').write(out)
EOF
}
edit_bam many.bam flipped.bam flip
edit_bam small.bam bad_name.bam bad-name
edit_bam small.bam extra_ref.bam extra-ref
# Without the 28-byte end-of-file block: every record is there, but nothing
# shows that the file is whole.
head -c -28 small.bam > no_eof.bam
# A gzip (not BGZF) SAM cut in the middle: the stream cannot be inflated past the cut.
head -n 3000 many.sam | gzip -n -c > many.sam.gz
head -c $(($(stat -c %s many.sam.gz) / 2)) many.sam.gz > truncated.sam.gz
# The last line cut inside its bases.
head -c -30 small.sam > truncated_line.sam
# CRAM in containers of 500 records, cut in the middle; and small.cram without
# its 38-byte end-of-file container.
to_cram ref.fa many.sam many.cram --output-fmt-option embed_ref=1 --output-fmt-option seqs_per_slice=500
head -c $(($(stat -c %s many.cram) / 2)) many.cram > truncated.cram
head -c -38 small.cram > no_eof.cram
# Edits the header of the third container of many.cram (the first holds the
# SAM header): "bad-container" changes its reference id from 0 to 1, so that
# its checksum fails (htslib's threaded decoder ends there as if at the end);
# "extra-record" makes it announce one record more than it holds, with its
# checksum made anew (only a count made before a threaded decoding shows the gap).
edit_cram() {
  python3 - "$@" <<'EOF'
import struct, sys, zlib
source, target, edit = sys.argv[1:4]
data = bytearray(open(source, 'rb').read())
def skip(at, most):  # past one ITF8 (most 4) or LTF8 (most 8) number
    more = 0
    while more < most and data[at] & (0x80 >> more):
        more += 1
    return at + 1 + more
def fields(start):  # where its record count and its checksum are, and where it ends
    at = start + 4
    for _ in range(3):  # reference, start, span
        at = skip(at, 4)
    records = at
    at = skip(skip(skip(skip(at, 4), 8), 8), 4)  # records, record counter, bases, blocks
    landmarks = data[at]
    assert landmarks < 0x80
    at += 1
    for _ in range(landmarks):
        at = skip(at, 4)
    return records, at, at + 4 + struct.unpack_from('<i', data, start)[0]
start = 26
for _ in range(2):
    start = fields(start)[2]
records, checksum, _ = fields(start)
if edit == 'bad-container':
    assert data[start + 4] == 0
    data[start + 4] = 1
else:
    assert data[records:records + 2] == bytes([0x81, 0xF4])  # 500 records
    data[records + 1] = 0xF5
    struct.pack_into('<I', data, checksum, zlib.crc32(bytes(data[start:checksum])))
open(target, 'wb').write(data)
EOF
}
edit_cram many.cram bad_container.cram bad-container
edit_cram many.cram extra_record.cram extra-record
# A CRAM without reference: its records decode without an MD tag.
samtools view --no-PG -C --output-fmt-option no_ref=1 -o no_md.cram small.sam
rm many.sam many.bam many.sam.gz many.cram

# The example reads as CRAM, without their reference.
to_cram ../../../examples/genome.fa ../../../examples/reads.bam example.cram

# Inputs that are not alignments.
printf '>chr1\nACGT\n' > not_alignments.fa
: > empty.bam

# Two genes for the fixtures' references.
{ printf 'chr1\tfixture\tgene\t51\t400\t.\t+\t.\tgene_id "G1"; gene_name "ONE"; gene_type "protein_coding";\n'
  printf 'chr1\tfixture\texon\t51\t400\t.\t+\t.\tgene_id "G1"; gene_name "ONE"; gene_type "protein_coding";\n'
  printf 'chr2\tfixture\tgene\t251\t600\t.\t+\t.\tgene_id "G2"; gene_name "TWO"; gene_type "protein_coding";\n'
  printf 'chr2\tfixture\texon\t251\t600\t.\t+\t.\tgene_id "G2"; gene_name "TWO"; gene_type "protein_coding";\n'
} > genes.gtf
