#!/bin/sh
# Builds the SA entry / CIGAR fuzz target with clang's libFuzzer and the
# address and undefined-behaviour sanitizers, then fuzzes for SECONDS
# (default 300) on one core. Run from the repository root:
#   sh tests/fuzz/run_sa_entry_fuzz.sh [SECONDS]
set -eu
seconds=${1:-300}
out=build/fuzz
mkdir -p "$out/corpus"
clang++ -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined -Isrc \
    tests/fuzz/sa_entry_fuzz.cpp src/transcript/sa_entry.cpp src/transcript/cigar.cpp src/transcript/cigar_walk.cpp \
    src/util/stop.cpp \
    -lfmt -o "$out/sa_entry_fuzz"
printf 'chr5,1000,+,10H5S80=2X1I3D100N5=5S3H,60,3' > "$out/corpus/seed1"
printf 'chr5,+7,-,,255,-1,extra' > "$out/corpus/seed2"
printf '5=5S5=' > "$out/corpus/seed3"
printf 'chr1,9223372036854775700,-,50=10N50=,60,0' > "$out/corpus/seed4"
"$out/sa_entry_fuzz" -max_total_time="$seconds" -max_len=256 "$out/corpus"
