/*
 * Records each run and answers it from the test's handler instead of starting a process. The
 * request is logged before the handler is called, so a run that is still blocked in its handler
 * already shows in requests().
 */
#include "app/tests/support/fake_process_runner.h"

namespace ferrow::app::testing {

ProcessResult FakeProcessRunner::exited(int code, QByteArray output) {
  return {.started = true, .crashed = false, .exitCode = code, .output = std::move(output)};
}

ProcessResult FakeProcessRunner::notStarted() { return {}; }

void FakeProcessRunner::answer(Handler handler) {
  std::lock_guard lock(mu_);
  handler_ = std::move(handler);
}

ProcessResult FakeProcessRunner::run(const ProcessRequest& request) {
  Handler handler;
  {
    std::lock_guard lock(mu_);
    runs_.push_back(request);
    handler = handler_;
  }
  // The copy is called with mu_ released, so a handler may itself call requests() or answer(); a
  // replacement applies from the next run.
  return handler ? handler(request) : exited(0);
}

std::vector<ProcessRequest> FakeProcessRunner::requests() const {
  std::lock_guard lock(mu_);
  return runs_;
}

std::vector<QString> FakeProcessRunner::commandLines() const {
  std::vector<QString> lines;
  for (const auto& request : requests()) lines.push_back((QStringList{request.program} + request.arguments).join(' '));
  return lines;
}

}  // namespace ferrow::app::testing
