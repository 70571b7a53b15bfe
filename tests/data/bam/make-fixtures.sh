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

{ header
  record m1/ccs 0 chr1 101
  record read2_transcript 16 chr1 201 rc:i:0
  record mol3_molecule 0 chr2 301 rc:i:1
  record cccs4/ccs/fl 0 chr2 401
} > small.sam
samtools view --no-PG -b -o small.bam small.sam
samtools view --no-PG -C --output-fmt-option embed_ref=1 -T ref.fa -o small.cram small.sam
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
{ header; for i in $(seq 1 6000); do record "r${i}_ccs" 0 chr1 $((i % 900 + 1)); done; } |
  samtools view --no-PG -b -o many.bam -
head -c $(($(stat -c %s many.bam) * 2 / 3)) many.bam > truncated.bam
rm many.bam

# Inputs that are not alignments.
printf '>chr1\nACGT\n' > not_alignments.fa
: > empty.bam

# Two genes for the fixtures' references.
{ printf 'chr1\tfixture\tgene\t51\t400\t.\t+\t.\tgene_id "G1"; gene_name "ONE"; gene_type "protein_coding";\n'
  printf 'chr1\tfixture\texon\t51\t400\t.\t+\t.\tgene_id "G1"; gene_name "ONE"; gene_type "protein_coding";\n'
  printf 'chr2\tfixture\tgene\t251\t600\t.\t+\t.\tgene_id "G2"; gene_name "TWO"; gene_type "protein_coding";\n'
  printf 'chr2\tfixture\texon\t251\t600\t.\t+\t.\tgene_id "G2"; gene_name "TWO"; gene_type "protein_coding";\n'
} > genes.gtf
