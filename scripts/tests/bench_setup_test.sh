#!/usr/bin/env bash
# bench-setup.sh leaves the machine's services as it found them: it switches
# off what the packages it installed enabled, and nothing else. Runs the
# script's main against stand-ins for apt-get, dpkg, dpkg-query,
# dpkg-statoverride and systemctl that keep their state in a temporary folder.
# shellcheck disable=SC2016  # the stand-ins' bodies expand when they run
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
T=$(mktemp -d)
trap 'rm -rf "$T"' EXIT
failures=0

stub() {  # stub <name> <body>
  printf '#!/usr/bin/env bash\nT=%q\n%s\n' "$T" "$2" > "$T/bin/$1"
  chmod +x "$T/bin/$1"
}

# A machine with packages $1 (space-separated) installed and the units
# listed in $2 (unit=state ...) in those states.
machine() {
  rm -rf "${T:?}"/*
  mkdir -p "$T/bin" "$T/units" "$T/files" "$T/postinst"
  : > "$T/calls"; : > "$T/overrides"
  local p u
  for p in $1; do echo "$p" >> "$T/installed"; done
  touch "$T/installed"
  for u in $2; do echo "${u#*=}" > "$T/units/${u%%=*}"; done
  # What the packages ship and what installing them sets going.
  printf '%s\n' /usr/bin/plocate /lib/systemd/system/plocate-updatedb.service \
    /lib/systemd/system/plocate-updatedb.timer /etc/cron.daily /etc/cron.daily/plocate > "$T/files/plocate"
  echo /usr/bin/recollq > "$T/files/recollcmd"
  echo /usr/lib/systemd/system/helperd.socket > "$T/files/helperd"
  echo 'echo enabled > "$T/units/plocate-updatedb.timer"; echo static > "$T/units/plocate-updatedb.service"' \
    > "$T/postinst/plocate"
  echo 'echo helperd >> "$T/installed"; echo enabled > "$T/units/helperd.socket"' > "$T/postinst/recollcmd"

  stub dpkg-query '
if [ "$2" = "-f=\${Status}" ]; then grep -qx "$3" "$T/installed" && echo "install ok installed"; exit; fi
sed "s/^/ii  /" "$T/installed"'
  stub apt-get '
[ "$1" = install ] || exit 0
for p in "$@"; do case $p in -*|install) ;; *) echo "$p" >> "$T/installed"
  if [ -f "$T/postinst/$p" ]; then . "$T/postinst/$p"; fi ;; esac; done'
  stub dpkg '[ -f "$T/files/$2" ] && cat "$T/files/$2"; exit 0'
  stub systemctl '
echo "systemctl $*" >> "$T/calls"
case $1 in
  is-enabled) cat "$T/units/$2" 2>/dev/null || { echo disabled; exit 1; } ;;
  disable) echo disabled > "$T/units/$3" ;;
esac'
  stub dpkg-statoverride '
case $1 in
  --list) grep -q " $2\$" "$T/overrides" ;;
  --update) echo "$3 $4 $5 $6" >> "$T/overrides"; echo "dpkg-statoverride $*" >> "$T/calls" ;;
esac'
}

# Runs bench-setup's main with systemd running or not ($1: yes or no).
run_setup() {
  local run_dir="$T/no-systemd"
  if [ "$1" = yes ]; then run_dir="$T/run-systemd"; mkdir -p "$run_dir"; fi
  (
    export PATH="$T/bin:$PATH" SYSTEMD_RUN_DIR=$run_dir
    # shellcheck source=../bench-setup.sh
    . "$HERE/../bench-setup.sh"
    # shellcheck disable=SC2317  # called by main
    as_root() { "$@"; }
    # shellcheck disable=SC2317
    log() { :; }
    main
  )
}

expect() {  # expect <case> <what> <wanted> <got>
  if [ "$3" != "$4" ]; then
    printf 'FAIL %s: %s\n  wanted: %s\n  got:    %s\n' "$1" "$2" "$3" "$4" >&2
    failures=$((failures + 1))
  fi
}

changes() { grep -v ' is-enabled ' "$T/calls" | tr '\n' ';' || true; }

everything=(findutils python3 python3-lxml poppler-utils unrtf ripgrep wamerican)

case="a fresh machine with systemd running"
machine "${everything[*]}" ""
run_setup yes
expect "$case" changes "systemctl disable --quiet helperd.socket;systemctl stop helperd.socket;systemctl disable --quiet plocate-updatedb.timer;systemctl stop plocate-updatedb.timer;dpkg-statoverride --update --add root root 0644 /etc/cron.daily/plocate;" "$(changes)"
expect "$case" "timer" disabled "$(cat "$T/units/plocate-updatedb.timer")"
expect "$case" "static service" static "$(cat "$T/units/plocate-updatedb.service")"

case="a fresh machine without systemd running"
machine "${everything[*]}" ""
run_setup no
expect "$case" changes "systemctl disable --quiet helperd.socket;systemctl disable --quiet plocate-updatedb.timer;dpkg-statoverride --update --add root root 0644 /etc/cron.daily/plocate;" "$(changes)"

case="plocate there before, its timer enabled"
machine "${everything[*]} plocate" "plocate-updatedb.timer=enabled"
run_setup yes
expect "$case" "plocate's timer" enabled "$(cat "$T/units/plocate-updatedb.timer")"
expect "$case" changes "systemctl disable --quiet helperd.socket;systemctl stop helperd.socket;" "$(changes)"

case="everything there before"
machine "${everything[*]} plocate recollcmd helperd" "plocate-updatedb.timer=enabled helperd.socket=enabled"
run_setup yes
expect "$case" changes "" "$(changes)"

case="a cron job whose mode was overridden already"
machine "${everything[*]}" ""
echo "root root 0755 /etc/cron.daily/plocate" > "$T/overrides"
run_setup yes
expect "$case" overrides "root root 0755 /etc/cron.daily/plocate" "$(cat "$T/overrides")"

exit $((failures > 0))
