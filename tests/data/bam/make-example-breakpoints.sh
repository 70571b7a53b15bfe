#!/usr/bin/env bash
# Writes the expected outputs of the example data (examples/) that the
# program tests compare against, with the tessaly binary given as the first
# argument (default: build/release/tessaly, which scripts/build.sh builds):
#   example.breakpoints.bed                       the per-breakpoint file
#   example.breakpoints.groups.bed                the events file (-Q MEDIUM, the default)
#   example.low.breakpoints.groups.bed            the events file with -Q LOW
#   example.gene-centric.breakpoints.groups.bed   -Q LOW --gene-centric-clustering
# The events files are kept without their TIME and COMMAND lines, which
# change from run to run. The outputs are committed; check changed lines by
# hand before committing new ones.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../.." && pwd)
source "$here/golden-binary.sh"
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

# A run's log is shown only when it fails.
run() {
    "$binary" discover -t 1 -g "$root/examples/genes.gtf" -o "$out/example" "$@" "$root/examples/reads.bam" \
        2>"$out/log" || { cat "$out/log" >&2; exit 1; }
}
events() {
    grep -v -e '^##TIME=' -e '^##COMMAND=' "$out/example.breakpoints.groups.bed" >"$here/$1"
}

run -v
cp "$out/example.breakpoints.bed" "$here/example.breakpoints.bed"
events example.breakpoints.groups.bed
run -Q LOW
events example.low.breakpoints.groups.bed
run -Q LOW --gene-centric-clustering
events example.gene-centric.breakpoints.groups.bed
