#!/usr/bin/env bash
# The whole-system benchmark in one command: builds the core, writes the name
# tree and the document corpus (deterministic from the seed; kept between runs
# and rewritten only when the seed, the size or a generator changes), runs
# our engine through its C interface and the peer tools on the same corpora,
# and prints one JSON object per measure and a table of ratios; then the
# launcher end to end (bench_launcher) on the same corpora, and the
# application itself (bench_app, bench/app) on the 100,000-entry tree,
# whatever the mode: start-up, the hot key, memory and CPU at idle.
#
#   scripts/bench.sh [--quick | --full] [--only system|launcher|app] [--work DIR] [--seed N] [-- bench_system options]
#
# --quick (the default): 100,000 entries and 300 documents, a few minutes.
# --full: 1,000,000 entries and 3,000 documents.
# The work folder (default /var/tmp/ferrow-bench, or $FERROW_BENCH_DIR) holds
# the corpora, the databases, the peers' indexes and the results:
# <mode>/measures.jsonl, <mode>/table.md and <mode>/output.txt; the
# launcher's in <mode>/launcher/ (its indexes, kept while the corpora stay,
# table.md and output.txt); the application's measures in <mode>/app.jsonl.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
MODE=quick
WORK=${FERROW_BENCH_DIR:-/var/tmp/ferrow-bench}
SEED=1
ONLY=
EXTRA=()
while [ $# -gt 0 ]; do
  case $1 in
    --quick) MODE=quick ;;
    --full) MODE=full ;;
    --work) WORK=$2; shift ;;
    --seed) SEED=$2; shift ;;
    --only) ONLY=$2; shift ;;
    --) shift; EXTRA=("$@"); break ;;
    *) echo "usage: $0 [--quick | --full] [--only system|launcher|app] [--work DIR] [--seed N] [-- bench_system options]" >&2; exit 2 ;;
  esac
  shift
done

case $MODE in
  quick) ENTRIES=100000; DOCS=300; ARGS=(--runs 3 --index-runs 1 --query-runs 50 --peer-query-runs 10) ;;
  full) ENTRIES=1000000; DOCS=3000; ARGS=(--runs 2 --index-runs 1 --query-runs 100 --peer-query-runs 10) ;;
esac

log() { printf 'bench: %s\n' "$*" >&2; }

"$ROOT/scripts/setup.sh"
"$ROOT/scripts/bench-setup.sh"

BUILD=$ROOT/build-bench
log "building into $BUILD"
cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFERROW_TESTS=OFF >/dev/null
cmake --build "$BUILD" -j"${FERROW_JOBS:-$(nproc)}" --target bench_system bench_launcher bench_app >/dev/null

# Rewrites a corpus when its stamp (seed, size, generator sources, word list)
# differs from the one it was written with.
prepare() {  # prepare <dir> <stamp> <command...>
  local dir=$1 stamp=$2; shift 2
  if [ -d "$dir" ] && [ "$(cat "$dir.stamp" 2>/dev/null)" = "$stamp" ]; then return 0; fi
  log "writing $dir"
  rm -rf "$dir" "$dir.stamp"
  mkdir -p "$dir"
  "$@" >/dev/null
  printf '%s\n' "$stamp" > "$dir.stamp"
}

sources_hash() { cat "$@" | sha256sum | cut -c1-16; }

CORPUS=$WORK/corpus
mkdir -p "$CORPUS"
TREE=$CORPUS/tree-$ENTRIES
prepare "$TREE" "$SEED $ENTRIES $(sources_hash "$ROOT"/bench/corpus/corpus.*)" \
  "$BUILD/bench/corpus/corpus_gen" --out "$TREE" --entries "$ENTRIES" --seed "$SEED"
DOCS_DIR=$CORPUS/docs-$DOCS
WORDS=/usr/share/dict/words
prepare "$DOCS_DIR" "$SEED $DOCS $(sources_hash "$ROOT"/bench/docs/documents.* "$WORDS")" \
  "$BUILD/bench/docs/docs_gen" --out "$DOCS_DIR" --documents "$DOCS" --seed "$SEED" --words "$WORDS" \
  --summary "$DOCS_DIR.summary.json"

OUT=$WORK/$MODE
mkdir -p "$OUT"
if [ -z "$ONLY" ] || [ "$ONLY" = system ]; then
  log "running the $MODE bench (results in $OUT)"
  "$BUILD/bench/system/bench_system" --work "$OUT" --tree "$TREE" --docs "$DOCS_DIR" \
    --docs-summary "$DOCS_DIR.summary.json" --table "$OUT/table.md" "${ARGS[@]}" "${EXTRA[@]}" | tee "$OUT/output.txt"
fi
if [ -z "$ONLY" ] || [ "$ONLY" = launcher ]; then
  log "running the $MODE launcher bench under its own Xvfb (results in $OUT/launcher)"
  mkdir -p "$OUT/launcher"
  "$BUILD/bench/launcher/bench_launcher" --work "$OUT/launcher" --tree "$TREE" --docs "$DOCS_DIR" \
    --docs-summary "$DOCS_DIR.summary.json" --tree-stamp "$(cat "$TREE.stamp")" --docs-stamp "$(cat "$DOCS_DIR.stamp")" \
    --table "$OUT/launcher/table.md" | tee "$OUT/launcher/output.txt"
fi
if [ -z "$ONLY" ] || [ "$ONLY" = app ]; then
  # The application on the 100,000-entry name tree, in a home of its own.
  APP_TREE=$CORPUS/tree-100000
  prepare "$APP_TREE" "$SEED 100000 $(sources_hash "$ROOT"/bench/corpus/corpus.*)" \
    "$BUILD/bench/corpus/corpus_gen" --out "$APP_TREE" --entries 100000 --seed "$SEED"
  log "running the application bench (results in $OUT/app.jsonl)"
  "$BUILD/bench/app/bench_app" --tree "$APP_TREE" --work "$WORK/app" | tee "$OUT/app.jsonl"
fi
