#!/usr/bin/env bash
# Installs what is needed, builds the test suite with the address and
# undefined-behaviour sanitizers, and runs it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
# The runs under memory limits take the release program: the sanitizers
# cannot start under such a limit.
bash scripts/build.sh
dir=build/test
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTESSALY_SANITIZE=ON -DTESSALY_TESTS=ON \
  -DTESSALY_PLAIN_BINARY="$PWD/build/release/tessaly" >/dev/null
cmake --build "$dir"
cd "$dir"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --output-on-failure -j "$(nproc)"
