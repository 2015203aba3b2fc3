/*
 * Alternates between asking `done` and processing Qt events until it holds or time is up.
 */
#include "app/tests/support/wait.h"

#include <QCoreApplication>
#include <QEventLoop>

namespace ferrow::app::testing {

bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  // `done` is asked before the clock, so even a zero timeout checks it once.
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
  }
  return true;
}

}  // namespace ferrow::app::testing
