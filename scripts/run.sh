#!/usr/bin/env bash
# Runs Ferrow: sets up the machine, builds the application and starts
# build/app/ferrow with the arguments given. Ferrow shows windows, so it needs
# a graphical session (X11; under Wayland its windows run through XWayland).
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "Ferrow needs a graphical session: neither DISPLAY nor WAYLAND_DISPLAY is set." >&2
  exit 1
fi

"$ROOT/scripts/setup.sh"
cmake -S "$ROOT" -B "$ROOT/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$ROOT/build" -j"${FERROW_JOBS:-$(nproc)}" --target ferrow
exec "$ROOT/build/app/ferrow" "$@"
