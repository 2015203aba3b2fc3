#include "probes.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QLineEdit>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cmath>

namespace ferrow::bench {

double now_ms() {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double Latencies::at(double q) const {
  if (ms.empty()) return -1;
  std::vector<double> s = ms;
  std::sort(s.begin(), s.end());
  return s[std::min(s.size() - 1, static_cast<size_t>(q * static_cast<double>(s.size())))];
}

nlohmann::json Latencies::json() const { return {{"n", ms.size()}, {"median_ms", at(0.5)}, {"p99_ms", at(0.99)}}; }

double KeyTrace::all() const { return done() ? *std::max_element(column.begin(), column.end()) : -1; }

FrameProbe::FrameProbe(QWidget& panel, QLineEdit& field, app::SearchModel& model)
    : panel_(panel), window_(panel.windowHandle()), field_(field) {
  panel_.installEventFilter(this);
  window_->installEventFilter(this);
  field_.installEventFilter(this);
  // Connected after the view's own connection: the model has begun the
  // key's generation, and searched the applications, when this runs.
  QObject::connect(&field_, &QLineEdit::textEdited, this, [this] {
    key_at_ = pressed_at_;
    ++keys_;
    trace_ = {};
    answered_ = {true, false, false};
  });
  for (app::ColumnID c : app::kAllColumns) {
    subscriptions_.push_back(model.observeColumn(c, [this, c](const app::ColumnState& state) {
      if (key_at_ >= 0 && !state.isLoading) answered_[static_cast<size_t>(app::raw(c))] = true;
    }));
  }
}

FrameProbe::~FrameProbe() {
  panel_.removeEventFilter(this);
  window_->removeEventFilter(this);
  field_.removeEventFilter(this);
}

bool FrameProbe::eventFilter(QObject* watched, QEvent* event) {
  if (watched == &field_ && event->type() == QEvent::KeyPress) {
    pressed_at_ = now_ms();  // a trace starts only when the key changes the text
    return false;
  }
  // Widgets ask for their frames on the top-level widget, a first frame
  // comes with the native window's exposure. Paint now, inside the filter,
  // so that the time taken is the frame's end.
  const auto type = event->type();
  const bool frame = (watched == &panel_ && type == QEvent::UpdateRequest) ||
                     (watched == window_ && (type == QEvent::UpdateRequest || type == QEvent::Expose));
  if (!frame) return false;
  watched->removeEventFilter(this);
  QCoreApplication::sendEvent(watched, event);
  watched->installEventFilter(this);
  framePainted();
  return true;
}

void FrameProbe::framePainted() {
  const double now = now_ms();
  if (key_at_ >= 0) {
    for (size_t c = 0; c < 3; ++c) {
      if (answered_[c] && trace_.column[c] < 0) trace_.column[c] = now - key_at_;
    }
  }
  if (onFrame) onFrame();
}

void FrameTicker::start() {
  running_ = true;
  dropped_ = 0;
  longest_ = 0;
  last_ = now_ms();
  next_ = last_ + kPeriodMs;
  timer_.setSingleShot(true);
  timer_.setTimerType(Qt::PreciseTimer);
  QObject::connect(&timer_, &QTimer::timeout, this, &FrameTicker::tick, Qt::UniqueConnection);
  scheduleNext();
}

void FrameTicker::stop() {
  running_ = false;
  timer_.stop();
}

void FrameTicker::tick() {
  if (!running_) return;
  const double now = now_ms();
  longest_ = std::max(longest_, now - last_);
  last_ = now;
  // Ticks whose whole period went by before this one ran were missed.
  while (now >= next_ + kPeriodMs) {
    ++dropped_;
    next_ += kPeriodMs;
  }
  next_ += kPeriodMs;
  scheduleNext();
}

void FrameTicker::scheduleNext() {
  timer_.start(std::max(0, static_cast<int>(std::lround(next_ - now_ms()))));
}

bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  QElapsedTimer clock;
  clock.start();
  QTimer wake;  // the loop looks again at least every 5 ms
  wake.start(5);
  while (!done()) {
    if (clock.elapsed() > limit.count()) return false;
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
  return true;
}

}  // namespace ferrow::bench
