#!/bin/sh
# Builds the SA entry / CIGAR fuzz target with clang, libFuzzer and the
# address and undefined-behaviour sanitizers into build/fuzz (or BUILD), then
# fuzzes it for SECONDS (default 300) on one core. New inputs that reach new
# code go to BUILD/corpus/sa_entry; the seeds in tests/fuzz/corpus/sa_entry
# are read, never written. An input that fails is saved as BUILD/crash-*.
# Needs clang 16 or later and its fuzzer runtime (Debian: clang-16,
# libclang-rt-16-dev); set CXX to use another clang++. Run from the
# repository root:
#   sh tests/fuzz/run_sa_entry_fuzz.sh [SECONDS] [BUILD]
set -eu
seconds=${1:-300}
build=${2:-build/fuzz}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER="${CXX:-clang++-16}" \
    -DTESSALY_FUZZ=ON -DTESSALY_SANITIZE=ON -DTESSALY_TESTS=OFF >/dev/null
cmake --build "$build" -j 3 --target sa_entry_fuzz
mkdir -p "$build/corpus/sa_entry"
"$build/tests/fuzz/sa_entry_fuzz" -max_total_time="$seconds" -max_len=256 -artifact_prefix="$build/" \
    "$build/corpus/sa_entry" tests/fuzz/corpus/sa_entry
