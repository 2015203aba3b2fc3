#!/usr/bin/env bash
# Prepares a Debian 12 machine to build and test Ferrow. Idempotent: a second
# run installs nothing and rebuilds nothing.
#
# 1. Installs the Debian packages of the build, the tests and the fuzzers.
# 2. Makes sure an SQLite of 3.43 or later with FTS5 is at hand. Debian 12
#    ships 3.40.1, which refuses the index schema (contentless_delete=1), so
#    the amalgamation of 3.46.1 is built from Debian's own source package
#    (the trixie release) into a cache outside the clone.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config git ca-certificates xz-utils
  libgtest-dev libgmock-dev libbenchmark-dev
  nlohmann-json3-dev libicu-dev zlib1g-dev libzip-dev libsnappy-dev
  libpoppler-cpp-dev libplist-dev
  tcl dpkg-dev
  clang-16 libclang-rt-16-dev llvm-16
  # The desktop application (README: Dependencies).
  qt6-base-dev libqt6svg6 libglib2.0-dev
  libxcb1-dev libxcb-screensaver0-dev libxcb-keysyms1-dev libxcb-xtest0-dev
  fonts-dejavu-core adwaita-icon-theme hicolor-icon-theme shared-mime-info
  # What the application's tests run: an X server of their own, a window
  # manager, key presses, the clipboard, a private session bus, the
  # accessibility tree, desktop-entry checks and a second locale.
  xvfb openbox xdotool xclip x11-utils dbus dbus-daemon dbus-bin
  at-spi2-core python3-pyatspi python3-gi desktop-file-utils locales imagemagick
  # The real systemctl, run by the settings tests on a temporary home.
  systemd
)

SQLITE_VERSION=3.46.1
SQLITE_ORIG=sqlite3_${SQLITE_VERSION}.orig.tar.xz
SQLITE_SHA256=d0cdd2ece271b29e7ce18095745d892517ee26d0f270065b3a25c2e9eb11639c
# Options the static library is built with; README.md lists them.
SQLITE_CFLAGS=(
  -O2 -fPIC
  -DSQLITE_ENABLE_FTS5
  -DSQLITE_THREADSAFE=1
  -DSQLITE_DQS=0
  -DSQLITE_OMIT_LOAD_EXTENSION
)

WORK_DIR=
log() { printf 'setup: %s\n' "$*" >&2; }

# shellcheck source=apt.sh
. "$(dirname "$0")/apt.sh"

system_sqlite_new_enough() {
  local v
  v=$(pkg-config --modversion sqlite3 2>/dev/null) || return 1
  dpkg --compare-versions "$v" ge 3.43
}

# The Debian archive this machine already uses, read from its own apt sources.
debian_archive_uri() {
  local uri
  uri=$(awk '/^URIs:/ {u=$2} /^Suites:/ && u != "" && $0 !~ /security/ {print u; exit}' \
          /etc/apt/sources.list.d/*.sources 2>/dev/null || true)
  if [ -z "$uri" ] && [ -f /etc/apt/sources.list ]; then
    uri=$(awk '$1 == "deb" && $0 !~ /security/ {for (i = 2; i <= NF; i++) if ($i ~ /:\/\//) {print $i; exit}}' \
            /etc/apt/sources.list)
  fi
  [ -n "$uri" ] || { log "no Debian archive found in the apt sources"; exit 1; }
  printf '%s\n' "$uri"
}

fetch_sqlite_source() {
  local work=$1 uri
  uri=$(debian_archive_uri)
  mkdir -p "$work/apt/lists/partial"
  printf 'deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] %s trixie main\n' \
    "$uri" > "$work/apt/sources.list"
  local opts=(-o "Dir::Etc::SourceList=$work/apt/sources.list" -o Dir::Etc::SourceParts=/nonexistent
              -o "Dir::State::Lists=$work/apt/lists" -o APT::Sandbox::User=root)
  apt-get "${opts[@]}" update -q >&2
  (cd "$work" && apt-get "${opts[@]}" source --download-only sqlite3 >&2)
  echo "$SQLITE_SHA256  $work/$SQLITE_ORIG" | sha256sum --check --status || {
    log "checksum mismatch for $SQLITE_ORIG; refusing to build it"; exit 1; }
}

build_sqlite() {
  local dest=$1 work
  work=$(mktemp -d)
  WORK_DIR=$work
  trap 'rm -rf "$WORK_DIR"' EXIT
  log "building SQLite $SQLITE_VERSION into $dest"
  fetch_sqlite_source "$work"
  tar -xf "$work/$SQLITE_ORIG" -C "$work"
  local src="$work/sqlite3-$SQLITE_VERSION"
  (cd "$src" && ./configure --quiet >/dev/null && make -s sqlite3.c >/dev/null)
  mkdir -p "$dest.tmp"
  cp "$src/sqlite3.c" "$src/sqlite3.h" "$dest.tmp/"
  gcc "${SQLITE_CFLAGS[@]}" -c "$dest.tmp/sqlite3.c" -o "$dest.tmp/sqlite3.o"
  ar rcs "$dest.tmp/libsqlite3.a" "$dest.tmp/sqlite3.o"
  rm -f "$dest.tmp/sqlite3.o"
  printf '%s\n' "${SQLITE_CFLAGS[@]}" > "$dest.tmp/options"
  rm -rf "$dest" && mv "$dest.tmp" "$dest"
}

prepare_sqlite() {
  if system_sqlite_new_enough; then
    log "system SQLite $(pkg-config --modversion sqlite3) is new enough"
    return 0
  fi
  local dest
  dest=$("$(dirname "$0")/sqlite-dir.sh")
  if [ -f "$dest/libsqlite3.a" ] && [ -f "$dest/sqlite3.h" ]; then
    return 0
  fi
  mkdir -p "$(dirname "$dest")"
  build_sqlite "$dest"
}

install_packages "${PACKAGES[@]}"
prepare_sqlite
