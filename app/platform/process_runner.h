// Starting a system tool and waiting for it to end: by its path, with an
// argument vector, never through a shell. Standard input is the null
// device; of the two output channels one is read and the other goes to the
// null device, so that nothing the caller ignores can fill a pipe and stall
// the child.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace ferrow::app {

struct ProcessRequest {
  enum class Capture { kStdout, kStderr };

  QString program{};  // an absolute path
  QStringList arguments{};
  Capture capture = Capture::kStderr;
  // LC_ALL=C and no LANGUAGE, for output that is parsed rather than shown.
  bool cLocale = false;
};

struct ProcessResult {
  bool started = false;  // false: missing, not executable, or no process left
  bool crashed = false;  // ended by a signal; exitCode means nothing then
  int exitCode = -1;
  QByteArray output{};  // the captured channel, whole

  bool succeeded() const { return started && !crashed && exitCode == 0; }
};

class ProcessRunner {
 public:
  virtual ~ProcessRunner() = default;
  // Blocks until the process has ended, however long that takes. Any
  // thread but the main one: the process object is made on the calling
  // thread and needs no event loop.
  virtual ProcessResult run(const ProcessRequest& request) = 0;
};

class SystemProcessRunner final : public ProcessRunner {
 public:
  ProcessResult run(const ProcessRequest& request) override;
};

}  // namespace ferrow::app
