# Shared set-up of the benchmark scripts; sourced with the GTF row count, the
# build folder and the build targets the script needs:
#   source bench/common.sh ROWS BUILD TARGET...
# Builds the targets (Release), makes a scratch folder $work that is removed
# on exit, generates a GENCODE-like GTF of ROWS rows as $gtf, and defines
# `measure`.
rows=$1
build=$2
shift 2
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTESSALY_BENCH=ON -DTESSALY_TESTS=OFF >/dev/null
cmake --build "$build" -j3 --target gtf_gen "$@" >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
gtf="$work/genes.gtf"
"$build/bench/gtf_gen" "$rows" "$gtf"
echo "GTF: $rows rows, $(du -h "$gtf" | cut -f1)"

# Runs a command under /usr/bin/time and prints its output, wall, user and
# system time, peak memory and minor page faults (first touches of memory,
# which are expensive on some virtual machines). A failing command ends the
# benchmark with its messages.
measure() {
    local label=$1
    shift
    /usr/bin/time -v "$@" >"$work/out" 2>"$work/time" || { cat "$work/time"; exit 1; }
    local wall user sys peak faults
    wall=$(grep 'Elapsed (wall clock)' "$work/time" | awk '{print $NF}')
    user=$(grep 'User time' "$work/time" | awk '{print $NF}')
    sys=$(grep 'System time' "$work/time" | awk '{print $NF}')
    peak=$(grep 'Maximum resident set size' "$work/time" | awk '{print $NF}')
    faults=$(grep 'Minor' "$work/time" | awk '{print $NF}')
    printf '%-24s wall %-8s user %-6s sys %-6s peak %5d MiB  faults %-7s %s\n' "$label" "$wall" "$user" "$sys" \
        $((peak / 1024)) "$faults" "$(tr '\n' ' ' <"$work/out")"
}
