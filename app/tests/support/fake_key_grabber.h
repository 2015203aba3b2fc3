// Fakes of the global-key layer: a grabber that records what is grabbed and
// lets a test press chords or hand them to "another client", and an active
// window the test sets.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/platform/active_window.h"
#include "app/platform/key_grabber.h"

namespace ferrow::app::testing {

class FakeKeyGrabber final : public KeyGrabber {
 public:
  bool grab(KeyChord chord, OnPress on_press, OnLost on_lost) override;
  void release(KeyChord chord) override;
  void suspend() override { ++suspends; }
  // As the real one: a held chord another client took meanwhile is dropped
  // and its owner told ("lost K/M").
  void resume() override;
  bool globalKeys() const override { return global_keys; }

  // Another client of the server holds `chord`: grabs of it are refused.
  void takeByOtherClient(KeyChord chord) { taken_.insert(chord); }
  // That client let it go (it ended, or the user freed the chord).
  void freeByOtherClient(KeyChord chord) { taken_.erase(chord); }
  // A press of `chord`: calls its owner's callback; false when none holds it.
  bool press(KeyChord chord, uint32_t x_time = 0);
  bool holds(KeyChord chord) const { return held_.contains(chord); }

  // "grab K/M", "refused K/M", "release K/M", "lost K/M" in call order (K
  // key code, M modifiers).
  std::vector<std::string> calls;
  int suspends = 0;
  int resumes = 0;
  bool global_keys = true;

 private:
  struct Owner {
    OnPress on_press;
    OnLost on_lost;
  };
  std::map<KeyChord, Owner> held_;
  std::set<KeyChord> taken_;
};

class FakeActiveWindow final : public ActiveWindow {
 public:
  std::optional<std::string> activeClass() override { return class_; }
  void setOnChange(std::function<void()> on_change) override { on_change_ = std::move(on_change); }
  // Activates a window of `wm_class` (none: no active window) and tells the observer.
  void activate(std::optional<std::string> wm_class) {
    class_ = std::move(wm_class);
    if (on_change_) on_change_();
  }

 private:
  std::optional<std::string> class_;
  std::function<void()> on_change_;
};

}  // namespace ferrow::app::testing
