#!/usr/bin/env bash
# Prints the folder that holds the SQLite built by setup.sh: outside the clone,
# keyed by version and source hash, so every clone shares one build.
set -euo pipefail
cache=${FERROW_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/ferrow}
printf '%s\n' "$cache/sqlite-3.46.1-d0cdd2ece271"
