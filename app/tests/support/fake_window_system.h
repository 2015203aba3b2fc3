// A window system that shows nothing: it keeps which windows are "shown",
// which one is key, the screens, the mouse and the window manager's frame the
// test sets, the filters installed, and counts focus hand-backs. deactivate() plays the application
// losing the focus. Main thread, like the real one.
#pragma once

#include <QObject>
#include <QWidget>

#include <algorithm>
#include <map>
#include <vector>

#include "app/platform/window_system.h"

namespace ferrow::app::testing {

class FakeWindowSystem final : public WindowSystem {
 public:
  QPoint cursorPos() const override { return cursor; }
  std::vector<ScreenArea> screens() const override { return screen_list; }
  std::optional<size_t> primaryScreen() const override { return primary; }

  void present(QWidget& window, uint32_t user_time) override {
    if (!isVisible(window)) shown.push_back(&window);
    key = &window;
    user_times.push_back(user_time);
  }
  void orderOut(QWidget& window) override {
    std::erase(shown, &window);
    if (key == &window) key = nullptr;
  }
  bool isVisible(const QWidget& window) const override { return std::ranges::count(shown, &window) > 0; }
  QWidget* keyWindow() const override { return key; }
  std::vector<QWidget*> visibleWindows() const override {
    std::vector<QWidget*> all = shown;
    all.insert(all.end(), others.begin(), others.end());
    return all;
  }

  void rememberOutsideFocus() override { ++remembered; }
  void hideApplication() override { ++hidden_application; }
  [[nodiscard]] Subscription observeDeactivation(std::function<void()> deactivated) override {
    return deactivation_.observe([f = std::move(deactivated)](const int&) { f(); });
  }
  // Plays the application losing the focus to another one.
  void deactivate() {
    key = nullptr;
    deactivation_.set(deactivation_.get() + 1);
  }

  void installWindowFilter(QWidget& window, QObject& filter) override { filters[&window].push_back(&filter); }
  void removeWindowFilter(QWidget& window, QObject& filter) override { std::erase(filters[&window], &filter); }
  size_t filtersOn(QWidget& window) { return filters[&window].size(); }

  bool isCompositing() const override { return compositing; }
  std::optional<QMargins> frameExtents(QWidget&) override { return frame; }

  QPoint cursor{0, 0};
  std::vector<ScreenArea> screen_list{{QRect(0, 0, 1440, 900), QRect(0, 0, 1440, 900)}};
  std::optional<size_t> primary = 0;
  std::vector<QWidget*> shown;
  std::vector<QWidget*> others;  // the application's other visible windows
  QWidget* key = nullptr;
  std::vector<uint32_t> user_times;
  int remembered = 0;
  int hidden_application = 0;
  std::map<QWidget*, std::vector<QObject*>> filters;
  bool compositing = false;
  std::optional<QMargins> frame;  // what the window manager says of every window's frame

 private:
  Published<int> deactivation_;
};

}  // namespace ferrow::app::testing
