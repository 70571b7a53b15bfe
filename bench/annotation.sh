#!/usr/bin/env bash
# Annotation benchmark: GTF parse, cache write and cache load of a generated
# GENCODE-like GTF, with peak memory, and `cat > /dev/null` as the floor.
# Run from the repository root:
#   bash bench/annotation.sh [rows (default 3000000)] [build dir (default build/release)]
set -euo pipefail
source bench/common.sh "${1:-3000000}" "${2:-build/release}" annotation_load

cat "$gtf" >/dev/null  # warm the page cache
# With TESSALY_BENCH_HUGEPAGES=1 malloc asks for transparent huge pages, which
# shows how much of a time is spent on first touches of memory.
if [[ ${TESSALY_BENCH_HUGEPAGES:-0} == 1 ]]; then
    export GLIBC_TUNABLES=glibc.malloc.hugetlb=1
fi
measure "cat (floor)" sh -c "cat \"$gtf\" >/dev/null"
measure "gtf parse" "$build/bench/annotation_load" parse "$gtf"
measure "cache write" "$build/bench/annotation_load" write "$gtf" "$work/genes.gtf.bin"
echo "cache: $(du -h "$work/genes.gtf.bin" | cut -f1)"
measure "gtf load" "$build/bench/annotation_load" load "$gtf"
measure "cache load" "$build/bench/annotation_load" load "$work/genes.gtf.bin"
measure "cache load, 2 threads" "$build/bench/annotation_load" load "$work/genes.gtf.bin" 2
measure "cache decode" "$build/bench/annotation_load" decode "$work/genes.gtf.bin"
