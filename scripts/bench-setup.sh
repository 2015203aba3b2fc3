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

# shellcheck source=apt.sh
. "$(dirname "$0")/apt.sh"

install_packages "${PACKAGES[@]}"
