/*
 * Searches for a settings program once, at construction, and starts the remembered command on
 * request.
 */
#include "app/platform/keyboard_settings.h"

#include <QProcess>
#include <QStandardPaths>

namespace ferrow::app {

DesktopKeyboardSettings::DesktopKeyboardSettings() {
  const Command candidates[] = {{"gnome-control-center", {"keyboard"}}, {"systemsettings", {"kcm_keys"}}};
  for (const auto& candidate : candidates) {
    const QString program = QStandardPaths::findExecutable(candidate.program);
    if (program.isEmpty()) continue;
    // Keeps the full path found, so open() searches no more; with no candidate found, command_
    // stays empty and open() does nothing.
    command_ = Command{program, candidate.arguments};
    return;
  }
}

void DesktopKeyboardSettings::open() {
  if (!command_) return;
  QProcess process;
  process.setProgram(command_->program);
  process.setArguments(command_->arguments);
  process.setStandardInputFile(QProcess::nullDevice());
  process.setStandardOutputFile(QProcess::nullDevice());
  process.setStandardErrorFile(QProcess::nullDevice());
  // The detached child keeps running after the local QProcess is destroyed.
  process.startDetached();
}

}  // namespace ferrow::app
