// A ProcessRunner that starts nothing: each run is recorded and answered by
// the test's handler (by default: started, exit 0, no output).
//
//   FakeProcessRunner runner;
//   runner.answer([](const ProcessRequest& r) {
//     return r.arguments.value(0) == "status" ? FakeProcessRunner::exited(0, "Baloo is running")
//                                             : FakeProcessRunner::exited(1, "boom");
//   });
//
// Thread-safe; the handler runs on the calling thread outside the lock, so
// it may block.
#pragma once

#include <functional>
#include <mutex>
#include <vector>

#include "app/platform/process_runner.h"

namespace ferrow::app::testing {

class FakeProcessRunner final : public ProcessRunner {
 public:
  using Handler = std::function<ProcessResult(const ProcessRequest&)>;

  static ProcessResult exited(int code, QByteArray output = {});
  static ProcessResult notStarted();

  void answer(Handler handler);
  ProcessResult run(const ProcessRequest& request) override;

  // Every run so far, in the order they began.
  std::vector<ProcessRequest> requests() const;
  // The same, each as its program and arguments joined by spaces.
  std::vector<QString> commandLines() const;

 private:
  mutable std::mutex mu_;
  Handler handler_;                    // guarded by mu_
  std::vector<ProcessRequest> runs_;  // guarded by mu_
};

}  // namespace ferrow::app::testing
