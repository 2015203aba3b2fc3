#!/usr/bin/env bash
# Installs what the whole-system benchmark needs beyond the build, and only
# for it: the tools it compares against and the word list of its document
# corpus. Idempotent: nothing is installed when everything is there.
#
# Note: Debian's plocate package also enables a daily updatedb of the whole
# machine (a systemd timer); the benchmark itself only ever writes private
# databases under its work folder.
set -euo pipefail

PACKAGES=(
  findutils                 # find -printf: the walk floor
  plocate                   # updatedb and plocate: the name-index peer
  recollcmd                 # recollindex and recollq: the content-index peer
  python3 python3-lxml      # recoll's filters for Office and OpenDocument files
  poppler-utils             # recoll's PDF filter (pdftotext)
  unrtf                     # recoll's RTF filter
  ripgrep                   # content search without an index
  wamerican                 # /usr/share/dict/words for the document corpus
)

log() { printf 'bench-setup: %s\n' "$*" >&2; }

as_root() {
  if [ "$(id -u)" = 0 ]; then "$@"
  elif command -v sudo >/dev/null; then sudo "$@"
  else log "need root to run: $*"; exit 1
  fi
}

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
log "installing: ${missing[*]}"
as_root apt-get update -q
as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
