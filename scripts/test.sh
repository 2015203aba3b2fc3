#!/usr/bin/env bash
# Set-up, configure, build and run every test. With CI=true it also builds and
# runs the tests under AddressSanitizer + UndefinedBehaviorSanitizer, the
# concurrency tests under ThreadSanitizer, and the short fuzz runs.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
JOBS=${FERROW_JOBS:-$(nproc)}

"$ROOT/scripts/setup.sh"

build() {  # build <dir> <target> [cmake args...]
  local dir=$1 target=$2; shift 2
  cmake -S "$ROOT" -B "$ROOT/$dir" -G Ninja "$@" >/dev/null
  cmake --build "$ROOT/$dir" -j"$JOBS" --target "$target"
}

run_tests() {  # run_tests <dir> [ctest args...]
  local dir=$1; shift
  ctest --test-dir "$ROOT/$dir" --output-on-failure -j"$JOBS" --timeout 600 "$@"
}

# Tests on a real X server (label x11) depend on the window manager's timing
# of focus and grabs: each is given up to three tries, after the others.
run_all_tests() {  # run_all_tests <dir> [label regex to leave out]
  local dir=$1 skip=${2:-}
  run_tests "$dir" -LE "x11${skip:+|$skip}"
  run_tests "$dir" -L x11 --repeat until-pass:3
}

# Line tables only (-g1): enough for every backtrace and sanitizer report,
# and a quarter less compile time than full debug information.
LINES=(-DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG")
build build all -DCMAKE_BUILD_TYPE=RelWithDebInfo "${LINES[@]}"
run_all_tests build

if [ "${CI:-}" = true ]; then
  export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
  build build-asan all -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_FLAGS_DEBUG=-g1 -DCMAKE_CXX_FLAGS_DEBUG=-g1 \
    -DFERROW_SANITIZE=address,undefined -DFERROW_BENCH=OFF
  run_all_tests build-asan build  # the subproject build check needs no sanitizer

  export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
  build build-tsan ferrow_concurrency_tests -DCMAKE_BUILD_TYPE=RelWithDebInfo "${LINES[@]}" -DFERROW_SANITIZE=thread -DFERROW_BENCH=OFF
  run_tests build-tsan -L concurrency --no-tests=ignore

  if [ -x "$ROOT/fuzz/run.sh" ]; then
    "$ROOT/fuzz/run.sh" --ci
  fi
fi
