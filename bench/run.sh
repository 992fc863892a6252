#!/usr/bin/env bash
# Builds a Release binary with the benchmark tools and prints the benchmark table.
#   bash bench/run.sh [--rounds N] [--quick]
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh --tests
cmake -S . -B build/bench -DCMAKE_BUILD_TYPE=Release -DFARBWACHT_TESTS=OFF \
    -DCMAKE_COMPILE_WARNING_AS_ERROR=ON >/dev/null
cmake --build build/bench -j"$(nproc)" >/dev/null
exec python3 bench/run_bench.py --build build/bench "$@"
