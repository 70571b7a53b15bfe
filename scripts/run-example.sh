#!/usr/bin/env bash
# Installs what is needed, builds tessaly and runs `discover` on the example
# data in examples/, writing its outputs under example-out/.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh
mkdir -p example-out
./build/release/tessaly discover -v -g examples/genes.gtf -o example-out/sample examples/reads.bam
echo "outputs:"; ls -l example-out
