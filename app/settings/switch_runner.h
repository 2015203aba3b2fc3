// Runs the commands of one switch of the desktop's indexer and turns their
// outcome into the answer the user reads: none for success, else an error
// text. Each command's own status is checked; the first failure is the
// answer, and the commands after it still run, so that as much as possible
// is switched.
//
// Commands run as the user, one process each. Privileged commands (no
// backend of today has one) run together in one `pkexec /bin/sh -c LINE`, so
// that one switch asks for the password once, and keep each status in the
// line. Blocks until every process has ended: call it off the main thread.
#pragma once

#include <QString>

#include <optional>
#include <vector>

#include "app/platform/desktop_indexer.h"

namespace ferrow::app {

class ProcessRunner;

inline constexpr char kPkexecPath[] = "/usr/bin/pkexec";
inline constexpr char kShellPath[] = "/bin/sh";

class SwitchRunner {
 public:
  // Fixed when the application is built: a path from a settings file would
  // let whatever writes that file run a program as root behind a dialog
  // that names only the shell. Tests give their own.
  struct Tools {
    QString pkexec = kPkexecPath;
    QString shell = kShellPath;
  };

  // `runner` must outlive this object.
  explicit SwitchRunner(ProcessRunner& runner);
  SwitchRunner(ProcessRunner& runner, Tools tools);

  // The commands run as the user first, in order, then the privileged ones.
  std::optional<QString> run(const std::vector<SwitchCommand>& commands);

  // `rc=0; 'p' 'a' || rc=1; …; exit $rc`, each word in single quotes with
  // every single quote written '\''.
  static QString privilegedLine(const std::vector<SwitchCommand>& commands);
  static QString shellQuote(const QString& word);

 private:
  std::optional<QString> runAsUser(const SwitchCommand& command);
  std::optional<QString> runPrivileged(const std::vector<SwitchCommand>& commands);

  ProcessRunner& runner_;
  const Tools tools_;
};

}  // namespace ferrow::app
