#!/usr/bin/env bash
# Makes the example data set in examples/: a synthetic genome of a few
# chromosomes (genome.fa), its gene annotation (genes.gtf) and long reads with
# plain spliced transcripts, fusion transcripts of several gene pairs and
# read-throughs, aligned with minimap2 into a sorted BAM (reads.bam) whose
# @RG line carries SM and DS. Deterministic: rerunning gives the same files.
set -euo pipefail
cd "$(dirname "$0")/.."
out=examples
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

python3 scripts/make_example_reads.py "$work"
cp "$work/genome.fa" "$work/genes.gtf" "$out/"

# The reads are aligned and prepared as README.md shows ("Reads aligned with
# minimap2"), with the example's read group; the @PG lines are left out (they
# name this run's temporary paths), so that a re-run gives the same files.
minimap2 -ax splice:hq --eqx -Y --secondary=no -t 2 \
  -R '@RG\tID:example\tSM:example_sample\tDS:READTYPE=TRANSCRIPT' \
  "$out/genome.fa" "$work/reads.fa" 2>/dev/null |
  grep -v '^@PG' |
  python3 scripts/rewrite_sa_tags.py |
  samtools sort --no-PG -o "$out/reads.bam" -
samtools index "$out/reads.bam"
echo "wrote $out/genome.fa $out/genes.gtf $out/reads.bam"
