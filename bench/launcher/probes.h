// What the launcher bench watches on the main thread: when a key reaches the
// query field, when each column's answer of the generation that key began is
// applied, and when a frame of the panel has been painted; and a 60 Hz
// ticker that counts the frames the main thread could not have drawn.
#pragma once

#include <QObject>
#include <QTimer>

#include <array>
#include <chrono>
#include <functional>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/launcher/search_model.h"
#include "app/platform/published.h"

class QLineEdit;
class QWidget;

namespace ferrow::bench {

double now_ms();

struct Latencies {
  std::vector<double> ms;
  double at(double q) const;  // -1 when empty
  nlohmann::json json() const;
};

// One key's way to the screen, in ms from the key reaching the field: the
// first frame painted after each column's answer; -1 when none came.
struct KeyTrace {
  std::array<double, 3> column{-1, -1, -1};
  bool done() const { return column[0] >= 0 && column[1] >= 0 && column[2] >= 0; }
  double all() const;
};

class FrameProbe final : public QObject {
 public:
  FrameProbe(QWidget& panel, QLineEdit& field, app::SearchModel& model);
  ~FrameProbe() override;

  // The trace of the latest key that changed the field's text (each starts
  // a new one; modifier keys start none).
  const KeyTrace& trace() const { return trace_; }
  int keysSeen() const { return keys_; }
  // Runs after every frame of the panel has been painted.
  std::function<void()> onFrame;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void framePainted();

  QWidget& panel_;
  QObject* window_;
  QLineEdit& field_;
  double pressed_at_ = -1;
  double key_at_ = -1;
  int keys_ = 0;
  std::array<bool, 3> answered_{};
  KeyTrace trace_;
  std::vector<app::Subscription> subscriptions_;
};

// Ticks at 60 Hz on the main thread, on a schedule that does not drift;
// every tick whose time passed without it is a dropped frame.
class FrameTicker final : public QObject {
 public:
  void start();
  void stop();
  int dropped() const { return dropped_; }
  double longestStallMs() const { return longest_; }

  static constexpr double kPeriodMs = 1000.0 / 60;

 private:
  void tick();
  void scheduleNext();

  QTimer timer_;
  bool running_ = false;
  double next_ = 0, last_ = 0, longest_ = 0;
  int dropped_ = 0;
};

// Runs the main loop until `done` or `limit`; true when done.
bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds limit);

}  // namespace ferrow::bench
