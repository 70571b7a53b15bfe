#!/usr/bin/env bash
# Fails, listing what differs, when a C++ file of src/, tests/ or bench/ does
# not follow .clang-format. Run from anywhere; `clang-format -i FILE` mends one.
set -euo pipefail
cd "$(dirname "$0")/.."
find src tests bench \( -name '*.cpp' -o -name '*.hpp' \) -print0 | xargs -0 clang-format --dry-run --Werror
