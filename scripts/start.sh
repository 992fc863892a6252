#!/usr/bin/env bash
# Installs what building and running need, builds Farbwacht and starts it on the current
# desktop.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DFARBWACHT_TESTS=OFF \
    -DFARBWACHT_BENCH=OFF
cmake --build build/release -j"$(nproc)"
exec build/release/farbwacht
