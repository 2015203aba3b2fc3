// Stand-ins for the desktop indexers' tools: shell scripts in a temporary
// folder that keep their state in files beside them and log every argv.
//
// systemctl: `--user is-enabled UNIT` prints the unit's state ("masked"
// while a mask file exists) or, for a unit with no state file, only an error
// on standard error; `mask [--now] UNITS`, `unmask UNITS`, `start UNITS`
// (refused for a masked unit). balooctl: `status`, `enable`, `disable`; its
// log lines also carry LC_ALL and LANGUAGE as it saw them.
#pragma once

#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace ferrow::app::testing {

class FakeTools {
 public:
  FakeTools() {
    writeScript("systemctl", QStringLiteral(R"sh(#!/bin/sh
state="$(dirname "$0")/state"
echo "systemctl $*" >> "$state/log"
[ "$1" = --user ] || { echo "not --user" >&2; exit 2; }
verb=$2; shift 2
case "$verb" in
  is-enabled)
    if [ -e "$state/$1.mask" ]; then echo masked; exit 1; fi
    if [ -f "$state/$1" ]; then cat "$state/$1"; exit 0; fi
    echo "Failed to get unit file state for $1: No such file or directory" >&2; exit 1;;
  mask) [ "$1" = --now ] && shift; for u; do : > "$state/$u.mask"; done;;
  unmask) for u; do rm -f "$state/$u.mask"; done;;
  start) for u; do [ -e "$state/$u.mask" ] && { echo "Unit $u is masked." >&2; exit 1; }; : > "$state/$u.started"; done;;
  *) exit 2;;
esac
exit 0
)sh"));
    QDir(dir_.path()).mkdir("state");
    QFile(statePath("log")).open(QIODevice::WriteOnly);
  }

  QString path(const QString& tool) const { return dir_.filePath(tool); }
  QString systemctl() const { return path("systemctl"); }
  QString balooctl() const { return path("balooctl"); }

  // A unit with this is-enabled state ("enabled", "disabled", "static"…).
  void installUnit(const QString& unit, const QString& state) { writeState(unit, state + "\n"); }
  void maskUnit(const QString& unit) { writeState(unit + ".mask", ""); }
  bool masked(const QString& unit) const { return QFile::exists(statePath(unit + ".mask")); }
  bool started(const QString& unit) const { return QFile::exists(statePath(unit + ".started")); }

  void installBaloo(bool on) {
    writeScript("balooctl", QStringLiteral(R"sh(#!/bin/sh
state="$(dirname "$0")/state"
echo "balooctl $* LC_ALL=${LC_ALL-unset} LANGUAGE=${LANGUAGE-unset}" >> "$state/log"
case "$1" in
  status)
    if [ "$(cat "$state/baloo")" = off ]; then
      echo "Baloo is currently disabled. To enable, please run balooctl enable"
    else
      echo "Baloo File Indexer is running"; echo "Indexer state: Idle"
    fi;;
  enable) echo on > "$state/baloo";;
  disable) echo off > "$state/baloo";;
  *) exit 2;;
esac
)sh"));
    writeState("baloo", on ? "on\n" : "off\n");
  }
  bool balooOn() const { return readState("baloo").trimmed() == "on"; }

  // Every run so far, one line each: the tool's name and its arguments.
  QStringList log() const { return readState("log").split('\n', Qt::SkipEmptyParts); }

  void writeScript(const QString& name, const QString& body) {
    QFile file(path(name));
    file.open(QIODevice::WriteOnly);
    file.write(body.toUtf8());
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  }

 private:
  QString statePath(const QString& name) const { return dir_.filePath("state/" + name); }
  void writeState(const QString& name, const QString& text) {
    QFile file(statePath(name));
    file.open(QIODevice::WriteOnly);
    file.write(text.toUtf8());
  }
  QString readState(const QString& name) const {
    QFile file(statePath(name));
    file.open(QIODevice::ReadOnly);
    return QString::fromUtf8(file.readAll());
  }

  QTemporaryDir dir_;
};

}  // namespace ferrow::app::testing
