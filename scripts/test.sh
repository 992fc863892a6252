#!/usr/bin/env bash
# Installs what is missing, builds Farbwacht with its tests and runs them all: once in a
# normal build, once built with AddressSanitizer and UndefinedBehaviorSanitizer, and once
# built with Debian 13's Qt 6.8 in a debootstrap root (made while the others run).
# Tests that need a screen start their own Xvfb or compositor.
#
# Most tests wait on a screen or a timer, so the work overlaps: the normal build's tests run
# while the sanitizer build compiles, and the sanitizer build's tests while the Qt 6.8 build
# compiles. Each suite's output is shown when it ends; the first failure fails the command.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh --tests
jobs=$(nproc)
mkdir -p build

# Debug builds with line tables only (-g1): a failure's backtrace still names files and
# lines, and the compiler does a tenth less work than for full debug information.
debug_flags=(-DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_FLAGS_DEBUG=-g1 -DCMAKE_CXX_FLAGS_DEBUG=-g1)

# Ninja: make runs a cmake process for each file's progress line and each target's
# dependencies, a tenth of a build's CPU time. A folder configured for another generator is
# configured anew.
build() { # FOLDER CMAKE-OPTIONS...
    local dir=$1
    shift
    if [ -f "$dir/CMakeCache.txt" ] && ! grep -qx "CMAKE_GENERATOR:INTERNAL=Ninja" "$dir/CMakeCache.txt"; then
        rm -rf "$dir/CMakeCache.txt" "$dir/CMakeFiles"
    fi
    cmake -G Ninja -S . -B "$dir" "${debug_flags[@]}" -DCMAKE_COMPILE_WARNING_AS_ERROR=ON "$@"
    cmake --build "$dir" -j"$jobs"
}

# suite FOLDER: runs a build's tests in the background, its output kept in FOLDER/tests.log;
# twice as many at once as there are cores.
suite() {
    (cd "$1" && ctest --output-on-failure -j"$((jobs * 2))") >"$1/tests.log" 2>&1 &
    SUITE=$!
}

# finish PID TITLE FOLDER: waits for a suite and shows its output; stops at a failure.
finish() {
    local outcome=0
    wait "$1" || outcome=$?
    echo "== $2 =="
    cat "$3/tests.log"
    [ "$outcome" = 0 ] || exit "$outcome"
}

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/tests/lsan.supp:print_suppressions=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

# The Debian 13 root takes minutes to download and unpack, mostly waiting for the network.
bash scripts/test-qt68.sh --root-only >build/trixie-root.log 2>&1 &
root_maker=$!
# Whatever still runs when a step fails is stopped.
trap 'kill $(jobs -p) 2>/dev/null || true' EXIT

echo "== Normal build =="
build build/debug
suite build/debug
normal=$SUITE

echo "== Build with AddressSanitizer and UndefinedBehaviorSanitizer =="
# The benchmark's tools run in the normal build only.
build build/sanitize -DFARBWACHT_SANITIZE=ON -DFARBWACHT_BENCH=OFF
finish "$normal" "Tests" build/debug
suite build/sanitize
sanitized=$SUITE

root_made=0
wait "$root_maker" || root_made=$?
qt68=skip
if [ "$root_made" = 77 ]; then
    cat build/trixie-root.log
elif [ "$root_made" != 0 ]; then
    echo "SKIP: no Debian 13 root could be made from Debian's packages (debootstrap):"
    tail -5 build/trixie-root.log
else
    echo "== Build with Qt 6.8 =="
    qt68_built=0
    bash scripts/test-qt68.sh --build-only || qt68_built=$?
    qt68=run
fi
# The sanitizer suite is shown even when the Qt 6.8 build failed beside it.
finish "$sanitized" "Tests under AddressSanitizer and UndefinedBehaviorSanitizer" build/sanitize
[ "$qt68" = skip ] || [ "$qt68_built" = 0 ] || exit "$qt68_built"

if [ "$qt68" = run ]; then
    bash scripts/test-qt68.sh --tests-only
fi
