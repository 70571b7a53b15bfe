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

# Runs a command under /usr/bin/time and prints its output, wall, user and
# system time, peak memory and minor page faults (first touches of memory,
# which are expensive on some virtual machines).
measure() {
    local label=$1
    shift
    /usr/bin/time -v "$@" >"$work/out" 2>"$work/time"
    local wall user sys peak faults
    wall=$(grep 'Elapsed (wall clock)' "$work/time" | awk '{print $NF}')
    user=$(grep 'User time' "$work/time" | awk '{print $NF}')
    sys=$(grep 'System time' "$work/time" | awk '{print $NF}')
    peak=$(grep 'Maximum resident set size' "$work/time" | awk '{print $NF}')
    faults=$(grep 'Minor' "$work/time" | awk '{print $NF}')
    printf '%-14s wall %-8s user %-6s sys %-6s peak %5d MiB  faults %-7s %s\n' "$label" "$wall" "$user" "$sys" \
        $((peak / 1024)) "$faults" "$(tr '\n' ' ' <"$work/out")"
}

cat "$gtf" >/dev/null  # warm the page cache
# With TESSALY_BENCH_HUGEPAGES=1 malloc asks for transparent huge pages, which
# shows how much of a time is spent on first touches of memory.
if [[ ${TESSALY_BENCH_HUGEPAGES:-0} == 1 ]]; then
    export GLIBC_TUNABLES=glibc.malloc.hugetlb=1
fi
measure "cat (floor)" sh -c "cat \"$gtf\" >/dev/null"
measure "gtf parse" "$build/bench/annotation_load" parse "$gtf"
measure "cache write" "$build/bench/annotation_load" write "$gtf" "$work/bench.bin"
echo "cache: $(du -h "$work/bench.bin" | cut -f1)"
measure "gtf load" "$build/bench/annotation_load" load "$gtf"
measure "cache load" "$build/bench/annotation_load" load "$work/bench.bin"
measure "cache decode" "$build/bench/annotation_load" decode "$work/bench.bin"
