#!/usr/bin/env bash
# discover benchmark: wall time and peak memory of `tessaly discover` on
# generated long-read BAMs of 1 and 4 million reads at 2 and 8 threads, beside
# `samtools view -c -@ T` on the same file, the cost of decoding alone.
# Run from the repository root:
#   bash bench/discover.sh [GTF rows (default 3000000)] [build dir (default build/release)]
# Set TESSALY_BENCH_READS to change the read counts (e.g. "1000000").
set -euo pipefail
rows=${1:-3000000}
build=${2:-build/release}
read_counts=${TESSALY_BENCH_READS:-"1000000 4000000"}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTESSALY_BENCH=ON -DTESSALY_TESTS=OFF >/dev/null
cmake --build "$build" -j3 --target tessaly gtf_gen bam_gen annotation_load >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
gtf="$work/genes.gtf"
"$build/bench/gtf_gen" "$rows" "$gtf"
echo "GTF: $rows rows, $(du -h "$gtf" | cut -f1)"

# Runs a command under /usr/bin/time; prints wall time, peak memory and the
# command's standard output.
measure() {
    local label=$1
    shift
    /usr/bin/time -v "$@" >"$work/out" 2>"$work/time" || { cat "$work/time"; exit 1; }
    local wall peak
    wall=$(grep 'Elapsed (wall clock)' "$work/time" | awk '{print $NF}')
    peak=$(grep 'Maximum resident set size' "$work/time" | awk '{print $NF}')
    printf '  %-22s wall %-8s peak %6d MiB  %s\n' "$label" "$wall" $((peak / 1024)) "$(tr '\n' ' ' <"$work/out")"
}

measure "annotation load" "$build/bench/annotation_load" load "$gtf"
mkdir -p "$work/out.d"
for reads in $read_counts; do
    bam="$work/reads_$reads.bam"
    "$build/bench/bam_gen" "$gtf" "$reads" "$bam"
    echo "BAM: $reads reads, 3% fusions, $(du -h "$bam" | cut -f1)"
    cat "$bam" >/dev/null  # warm the page cache
    for threads in 2 8; do
        measure "samtools view -c -@ $threads" samtools view -c -@ "$threads" "$bam"
        measure "discover -t $threads" "$build/tessaly" discover -t "$threads" -g "$gtf" -o "$work/out.d/run" "$bam"
    done
done
