#!/usr/bin/env bash
# Writes example.breakpoints.bed, the per-breakpoint file of the example data
# (examples/), with the tessaly binary given as the first argument (default:
# build/dev/tessaly). The output is committed as the expected file of the
# program tests; check changed lines by hand before committing a new one.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../.." && pwd)
binary=${1:-$root/build/dev/tessaly}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
"$binary" discover -v -t 1 -g "$root/examples/genes.gtf" -o "$out/example" "$root/examples/reads.bam" 2>/dev/null
cp "$out/example.breakpoints.bed" "$here/example.breakpoints.bed"
