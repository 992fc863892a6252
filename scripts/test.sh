#!/usr/bin/env bash
# Installs what is missing, builds Farbwacht with its tests and runs them all: once in a
# normal build, once built with AddressSanitizer and UndefinedBehaviorSanitizer, and once
# built with Debian 13's Qt 6.8 in a debootstrap root (made while the others run).
# Tests that need a screen start their own Xvfb or compositor.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh --tests
jobs=$(nproc)

run_suite() {
    local dir=$1
    shift
    cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Debug -DCMAKE_COMPILE_WARNING_AS_ERROR=ON "$@"
    cmake --build "$dir" -j"$jobs"
    (cd "$dir" && ctest --output-on-failure -j"$jobs")
}

# The Debian 13 root takes minutes to download and unpack, mostly waiting for the network.
mkdir -p build
bash scripts/test-qt68.sh --root-only >build/trixie-root.log 2>&1 &
root_maker=$!
trap 'kill "$root_maker" 2>/dev/null || true' EXIT

echo "== Tests =="
run_suite build/debug

echo "== Tests under AddressSanitizer and UndefinedBehaviorSanitizer =="
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/tests/lsan.supp:print_suppressions=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
run_suite build/sanitize -DFARBWACHT_SANITIZE=ON

echo "== Tests with Qt 6.8 =="
root_made=0
wait "$root_maker" || root_made=$?
if [ "$root_made" = 77 ]; then
    cat build/trixie-root.log
elif [ "$root_made" != 0 ]; then
    echo "SKIP: no Debian 13 root could be made from Debian's packages (debootstrap):"
    tail -5 build/trixie-root.log
else
    bash scripts/test-qt68.sh
fi
