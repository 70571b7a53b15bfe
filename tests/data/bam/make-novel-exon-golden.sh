#!/usr/bin/env bash
# Makes the golden files of the novel exon end-to-end test: the example reads
# run with --novel-exon-discovery at one thread against the example
# annotation less every transcript's second exon (blocks there lie inside a
# gene) and less gene ETA7 (blocks there lie outside every gene). Run from
# anywhere after building; the outputs are committed.
#   bash tests/data/bam/make-novel-exon-golden.sh [tessaly binary (default build/release/tessaly)]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../.." && pwd)
source "$here/golden-binary.sh"

awk -F'\t' '/^#/ || ($9 !~ /exon_number 2;/ && $9 !~ /gene_name "ETA7";/)' "$root/examples/genes.gtf" \
    > "$here/novel_exons.gtf"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$binary" discover -t 1 --novel-exon-discovery -g "$here/novel_exons.gtf" -o "$work/s" "$root/examples/reads.bam"
cp "$work/s.unannotated.bed" "$here/example.unannotated.bed"
cp "$work/s.unannotated.clusters.bed" "$here/example.unannotated.clusters.bed"
echo "wrote novel_exons.gtf example.unannotated.bed example.unannotated.clusters.bed in $here"
