#!/usr/bin/env bash
# Annotation benchmark: GTF parse, cache write and cache load of a generated
# GENCODE-like GTF, with peak memory, and `cat > /dev/null` as the floor.
# Run from the repository root:
#   bash bench/annotation.sh [rows (default 3000000)] [build dir (default build/release)]
set -euo pipefail
rows=${1:-3000000}
build=${2:-build/release}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTESSALY_BENCH=ON -DTESSALY_TESTS=OFF >/dev/null
cmake --build "$build" -j3 --target gtf_gen annotation_load >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
gtf="$work/bench.gtf"
"$build/bench/gtf_gen" "$rows" "$gtf"
echo "GTF: $rows rows, $(du -h "$gtf" | cut -f1)"

# Runs a command under /usr/bin/time and prints its output, wall time and peak memory.
measure() {
    local label=$1
    shift
    /usr/bin/time -v "$@" >"$work/out" 2>"$work/time"
    local wall peak
    wall=$(grep 'Elapsed (wall clock)' "$work/time" | awk '{print $NF}')
    peak=$(grep 'Maximum resident set size' "$work/time" | awk '{print $NF}')
    printf '%-14s wall %-8s peak %6d MiB  %s\n' "$label" "$wall" $((peak / 1024)) "$(tr '\n' ' ' <"$work/out")"
}

cat "$gtf" >/dev/null  # warm the page cache
measure "cat (floor)" sh -c "cat \"$gtf\" >/dev/null"
measure "gtf parse" "$build/bench/annotation_load" parse "$gtf"
measure "cache write" "$build/bench/annotation_load" write "$gtf" "$work/bench.bin"
echo "cache: $(du -h "$work/bench.bin" | cut -f1)"
measure "gtf load" "$build/bench/annotation_load" load "$gtf"
measure "cache load" "$build/bench/annotation_load" load "$work/bench.bin"
measure "cache decode" "$build/bench/annotation_load" decode "$work/bench.bin"
