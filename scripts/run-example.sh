#!/usr/bin/env bash
# Installs what is needed, builds tessaly and runs `discover` on the example
# data in examples/, writing its outputs under example-out/, then shows the
# events it found (the events file; README.md, "File formats", explains it).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh
mkdir -p example-out
./build/release/tessaly discover -v -g examples/genes.gtf -o example-out/sample examples/reads.bam
echo "outputs:"; ls -l example-out
echo
echo "events found (example-out/sample.breakpoints.groups.bed, header left out):"
grep -v '^##' example-out/sample.breakpoints.groups.bed
