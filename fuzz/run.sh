#!/usr/bin/env bash
# Builds the libFuzzer targets in build-fuzz (clang, AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs them.
#
#   fuzz/run.sh --ci                   every target for a short fixed time; fails on
#                                      any crash, leak, timeout or sanitizer report
#   fuzz/run.sh --long SECONDS [name]  every target (or fuzz_<name> only) for SECONDS
#
# Each target starts from the seeds fuzz_seeds writes and keeps what it finds
# in build-fuzz/corpus/<name>, so a later run goes on from there. Findings land
# in build-fuzz/findings/<name>; replay one with build-fuzz/fuzz/fuzz_<name> FILE.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=$ROOT/build-fuzz
JOBS=${FERROW_JOBS:-$(nproc)}
CI_SECONDS=10  # per target; several targets run at once (see PARALLEL)

usage() { sed -n '2,11p' "$0" | sed 's/^# \{0,1\}//' >&2; exit 2; }

mode=${1:-}
case $mode in
  --ci) seconds=$CI_SECONDS; only=${2:-} ;;
  --long) [ $# -ge 2 ] || usage; seconds=$2; only=${3:-} ;;
  *) usage ;;
esac
[[ $seconds =~ ^[0-9]+$ ]] && [ "$seconds" -gt 0 ] || usage

# Clang 16 is the first of Debian 12's clang releases that compiles the core's
# C++23 (std::expected, see fuzz/flags.cmake).
FUZZ_CC=${FERROW_FUZZ_CC:-clang-16}
FUZZ_CXX=${FERROW_FUZZ_CXX:-clang++-16}

# Warnings are the ordinary builds' business; this build looks for faults.
CC=$FUZZ_CC CXX=$FUZZ_CXX cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE= \
  -DFERROW_FUZZ=ON -DFERROW_TESTS=OFF -DFERROW_BENCH=OFF -DFERROW_APP=OFF -DFERROW_WERROR=OFF >/dev/null
cmake --build "$BUILD" -j"$JOBS" --target ferrow_fuzz_targets

# Scratch files of the targets, in memory where possible; a target that
# crashes leaves its files there, so the whole folder goes at the end.
scratch_base=/tmp
[ -w /dev/shm ] && scratch_base=/dev/shm
TMPDIR=$(mktemp -d "$scratch_base/ferrow-fuzz.XXXXXX")
export TMPDIR
trap 'rm -rf "$TMPDIR"' EXIT

"$BUILD/fuzz/fuzz_seeds" "$BUILD/seeds"

targets=()
for src in "$ROOT"/fuzz/targets/*.cpp; do
  name=$(basename "$src" .cpp)
  [ -n "$only" ] && [ "$name" != "$only" ] && continue
  targets+=("$name")
done
[ ${#targets[@]} -gt 0 ] || { echo "fuzz: no target${only:+ named $only}" >&2; exit 2; }

# A leak, a sanitizer report, a crash, an input that runs 10 s or an
# allocation above 2 GB stops the target with a non-zero status.
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:allocator_may_return_null=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# Stack traces through the symbolizer of the same LLVM release.
symbolizer=$(dirname "$(readlink -f "$(command -v "$FUZZ_CC")")")/llvm-symbolizer
[ -x "$symbolizer" ] && export ASAN_SYMBOLIZER_PATH=$symbolizer

run_target() {  # run_target <name>: fuzzes for $seconds, logs to findings/<name>.log
  local name=$1 corpus=$BUILD/corpus/$1 findings=$BUILD/findings/$1
  mkdir -p "$corpus" "$findings" "$BUILD/seeds/$name"
  "$BUILD/fuzz/fuzz_$name" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -max_len=65536 -print_final_stats=1 -artifact_prefix="$findings/" \
    "$corpus" "$BUILD/seeds/$name" >"$findings.log" 2>&1
}

# Half the cores at once, at least one: the targets are single-threaded and
# the machine keeps room for the sanitizers' own work.
PARALLEL=$(( JOBS / 2 > 0 ? JOBS / 2 : 1 ))
declare -A name_of=()  # pid -> target
status=0
report() {  # report <name> <exit status>
  local name=$1 rc=$2 log=$BUILD/findings/$1.log runs
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  if [ "$rc" = 0 ]; then
    printf 'fuzz: %-16s ok, %s executions in %s s\n' "$name" "${runs:-?}" "$seconds"
  else
    printf 'fuzz: %-16s FAILED (status %s); log %s\n' "$name" "$rc" "$log"
    grep -E '^(==[0-9]+==ERROR|SUMMARY|.*runtime error|.*invariant broken|Test unit written)' "$log" | head -20 || true
    status=1
  fi
}
reap_one() {
  local pid rc=0
  wait -n -p pid || rc=$?
  report "${name_of[$pid]}" "$rc"
  unset "name_of[$pid]"
}
for name in "${targets[@]}"; do
  [ ${#name_of[@]} -lt "$PARALLEL" ] || reap_one
  run_target "$name" &
  name_of[$!]=$name
done
while [ ${#name_of[@]} -gt 0 ]; do reap_one; done
exit $status
