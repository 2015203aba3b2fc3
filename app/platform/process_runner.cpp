/*
 * Runs one program to its end through a QProcess local to the call, so calls share no process
 * state, and reports how it ended and what it wrote to the chosen channel.
 */
#include "app/platform/process_runner.h"

#include <QProcess>
#include <QProcessEnvironment>

namespace ferrow::app {

ProcessResult SystemProcessRunner::run(const ProcessRequest& request) {
  QProcess process;
  process.setProgram(request.program);
  process.setArguments(request.arguments);
  process.setStandardInputFile(QProcess::nullDevice());
  if (request.capture == ProcessRequest::Capture::kStdout) {
    process.setStandardErrorFile(QProcess::nullDevice());
  } else {
    process.setStandardOutputFile(QProcess::nullDevice());
  }
  if (request.cLocale) {
    // Works on a copy, so only the child sees the changed locale.
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert("LC_ALL", "C");
    environment.remove("LANGUAGE");
    process.setProcessEnvironment(environment);
  }

  ProcessResult result;
  process.start();
  if (!process.waitForStarted(-1)) return result;
  result.started = true;
  // waitForFinished() also returns false for a process that has already ended, so the state is
  // needed to tell that from a real failure.
  if (!process.waitForFinished(-1) && process.state() != QProcess::NotRunning) {
    result.crashed = true;  // lost track of it; the destructor kills it
    return result;
  }
  result.crashed = process.exitStatus() == QProcess::CrashExit;
  result.exitCode = process.exitCode();
  result.output = request.capture == ProcessRequest::Capture::kStdout ? process.readAllStandardOutput()
                                                                      : process.readAllStandardError();
  return result;
}

}  // namespace ferrow::app
