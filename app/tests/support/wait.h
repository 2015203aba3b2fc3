// Waiting for real events (X server, sockets, signals) in the few tests that
// use them: the Qt event loop runs until `done` holds or the deadline passes.
// Never a fixed sleep.
#pragma once

#include <chrono>
#include <functional>

namespace ferrow::app::testing {

// True when `done` held before `timeout`.
bool waitFor(const std::function<bool()>& done,
             std::chrono::milliseconds timeout = std::chrono::seconds(10));

}  // namespace ferrow::app::testing
