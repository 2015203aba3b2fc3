#!/usr/bin/env bash
# Installs what the whole-system benchmark needs beyond the build, and only
# for it: the tools it compares against and the word list of its document
# corpus. Idempotent: nothing is installed when everything is there.
#
# The machine's services are left as they were found. Debian's plocate
# enables a daily updatedb of the whole machine (a systemd timer, and a
# cron.daily job where systemd does not run); the benchmark only ever writes
# private databases under its work folder. So every timer, service, socket or
# path unit that a package installed by this run enabled is disabled (and
# stopped), and its cron jobs are made non-executable with dpkg-statoverride,
# which upgrades keep. Packages that were there before, and their services,
# are not touched. Of the packages below only plocate ships such a job.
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

# Where systemd keeps its runtime state while it runs (tests point it elsewhere).
SYSTEMD_RUN_DIR=${SYSTEMD_RUN_DIR:-/run/systemd/system}

log() { printf 'bench-setup: %s\n' "$*" >&2; }

# shellcheck source=apt.sh
. "$(dirname "${BASH_SOURCE[0]}")/apt.sh"

# The installed packages, one a line, sorted.
installed_packages() {
  dpkg-query -W -f='${db:Status-Abbrev} ${Package}\n' | awk '$1 ~ /^.i/ {print $2}' | sort -u
}

# Switches off what one newly installed package set going.
disable_services_of() {  # disable_services_of <package>
  local file unit
  while IFS= read -r file; do
    case $file in
      /lib/systemd/system/*.timer | /lib/systemd/system/*.service | /lib/systemd/system/*.socket | \
      /lib/systemd/system/*.path | /usr/lib/systemd/system/*.timer | /usr/lib/systemd/system/*.service | \
      /usr/lib/systemd/system/*.socket | /usr/lib/systemd/system/*.path)
        unit=${file##*/}
        [ "$(systemctl is-enabled "$unit" 2>/dev/null || true)" = enabled ] || continue
        log "disabling $unit, which installing $1 enabled"
        as_root systemctl disable --quiet "$unit"
        if [ -d "$SYSTEMD_RUN_DIR" ]; then as_root systemctl stop "$unit"; fi
        ;;
      /etc/cron.hourly/* | /etc/cron.daily/* | /etc/cron.weekly/* | /etc/cron.monthly/*)
        # A mode set by hand or by another override is left alone.
        if dpkg-statoverride --list "$file" >/dev/null; then continue; fi
        log "making $file (from $1) non-executable, so cron does not run it"
        as_root dpkg-statoverride --update --add root root 0644 "$file"
        ;;
    esac
  done < <(dpkg -L "$1")
}

main() {
  local before pkg
  before=$(installed_packages)
  install_packages "${PACKAGES[@]}"
  # Dependencies pulled in count too: any of them may bring a service.
  while IFS= read -r pkg; do
    disable_services_of "$pkg"
  done < <(comm -13 <(printf '%s\n' "$before") <(installed_packages))
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then main "$@"; fi
