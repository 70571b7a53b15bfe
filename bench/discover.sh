#!/usr/bin/env bash
# discover benchmark: wall time and peak memory of `tessaly discover` on
# generated long-read BAMs of 1 and 4 million reads at 2 and 8 threads, beside
# `samtools view -c -@ T` on the same file, the cost of decoding alone, and
# discover's own reading with every batch handed back unconverted
# (bench/read_floor): with the annotation load, the least a run can take.
# The runs with -v write every file (transcripts, per-breakpoint, events);
# for them the line "after batches" gives the time from the log record
# "Parsed in all records" to the run's last record (pairing, grouping,
# scoring and every output file) and its share of the wall time.
# 5% of the plain reads carry an unannotated exon in one intron; a run with
# --novel-exon-discovery clusters them and prints its occurrence, segment and
# cluster counts, and then its time against samtools from alternating runs.
# Run from the repository root:
#   bash bench/discover.sh [GTF rows (default 3000000)] [build dir (default build/release)]
# Set TESSALY_BENCH_READS to change the read counts (e.g. "1000000").
# The BAMs are coordinate-sorted, as aligned reads are before they are
# analysed; set TESSALY_BENCH_UNSORTED=1 to keep the generator's random order,
# in which every read's annotation lookups miss the cache.
set -euo pipefail
read_counts=${TESSALY_BENCH_READS:-"1000000 4000000"}
source bench/common.sh "${1:-3000000}" "${2:-build/release}" tessaly bam_gen annotation_load read_floor

# Runs use the binary cache, as a study that aligns many samples against one
# annotation would: it is made once, and loading it is measured on its own.
cache="$work/genes.gtf.bin"
"$build/tessaly" gff-cache -g "$gtf" -b "$cache"
measure "annotation load (GTF)" "$build/bench/annotation_load" load "$gtf"
measure "annotation load (cache)" "$build/bench/annotation_load" load "$cache"
mkdir -p "$work/out.d"

# The seconds from "Parsed in all records" to the last log record of the run
# just measured, and their share of its wall time.
after_batches() {
    local wall parsed last
    wall=$(grep 'Elapsed (wall clock)' "$work/time" | awk '{print $NF}')
    parsed=$(grep 'Parsed in all records' "$work/time" | sed 's/^\[\([^ ]*\) .*/\1/')
    last=$(grep '^\[' "$work/time" | tail -1 | sed 's/^\[\([^ ]*\) .*/\1/')
    awk -v p="$(date -u -d "$parsed" +%s.%N)" -v l="$(date -u -d "$last" +%s.%N)" -v w="$wall" 'BEGIN {
        n = split(w, part, ":"); seconds = 0; for (i = 1; i <= n; i++) seconds = seconds * 60 + part[i]
        printf "  after batches: %.2f s, %.1f%% of the wall time\n", l - p, 100 * (l - p) / seconds }'
}

# The wall seconds of one run of a command; a failing command ends the
# benchmark with its messages.
wall_seconds() {
    /usr/bin/time -f %e -o "$work/wall" "$@" >/dev/null 2>"$work/err" || { cat "$work/err" >&2; exit 1; }
    cat "$work/wall"
}

# The middle one of the numbers given (an odd count).
median_of() { printf '%s\n' "$@" | sort -n | sed -n "$((($# + 1) / 2))p"; }

# discover --novel-exon-discovery against the `samtools view -c` floor at the
# given thread count: three runs of each, alternating, and the ratio of their
# medians. The machine's speed drifts by several percent from one run to the
# next; alternating and taking medians keeps most of that out of the ratio.
novel_ratio() {
    local threads=$1 bam=$2 floor=() novel=() seconds
    for _ in 1 2 3; do
        # One assignment each, so that a failed run ends the script.
        seconds=$(wall_seconds samtools view -c -@ "$threads" "$bam")
        floor+=("$seconds")
        seconds=$(wall_seconds "$build/tessaly" discover --novel-exon-discovery -t "$threads" -g "$cache" \
            -o "$work/out.d/novel" "$bam")
        novel+=("$seconds")
    done
    awk -v t="$threads" -v f="$(median_of "${floor[@]}")" -v n="$(median_of "${novel[@]}")" 'BEGIN {
        printf "  discover -n / samtools view -c at -t %d, medians of 3 alternating runs: %.2f s / %.2f s = %.2f\n",
            t, n, f, n / f }'
}

for reads in $read_counts; do
    bam="$work/reads_$reads.bam"
    if [[ ${TESSALY_BENCH_UNSORTED:-0} == 1 ]]; then
        "$build/bench/bam_gen" "$gtf" "$reads" "$bam" 3 1 5
        order="unsorted"
    else
        "$build/bench/bam_gen" "$gtf" "$reads" "$work/generated.bam" 3 1 5
        samtools sort -@ "$(nproc)" -m 512M -o "$bam" "$work/generated.bam"
        rm "$work/generated.bam"
        order="sorted by coordinate"
    fi
    echo "BAM: $reads reads, 3% fusions (half in 2,000 recurring events), $order, $(du -h "$bam" | cut -f1)"
    cat "$bam" >/dev/null  # warm the page cache
    for threads in 2 8; do
        measure "samtools view -c -@ $threads" samtools view -c -@ "$threads" "$bam"
        measure "reading only -t $threads" "$build/bench/read_floor" "$bam" "$threads"
        measure "discover -t $threads" "$build/tessaly" discover -t "$threads" -g "$cache" -o "$work/out.d/run" "$bam"
        measure "discover -v -t $threads" "$build/tessaly" discover -v -t "$threads" -g "$cache" -o "$work/out.d/run" "$bam"
        after_batches
        echo "  events: $(grep -vc '^#' "$work/out.d/run.breakpoints.groups.bed") lines," \
            "per-breakpoint file: $(($(wc -l <"$work/out.d/run.breakpoints.bed") - 1)) lines"
        measure "discover -n -t $threads" "$build/tessaly" discover --novel-exon-discovery -t "$threads" -g "$cache" \
            -o "$work/out.d/novel" "$bam"
        awk -F'\t' 'NR > 1 { n++; s[$6] = 1 } END { printf "%26s%d occurrences, %d segments, ", "", n, length(s) }' \
            "$work/out.d/novel.unannotated.bed"
        echo "$(($(wc -l <"$work/out.d/novel.unannotated.clusters.bed") - 1)) clusters"
        novel_ratio "$threads" "$bam"
    done
done
