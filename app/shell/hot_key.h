// One global shortcut of the application with its action: id 1 is the
// launcher's shortcut, id 2 the file manager's Find key. Both share the
// process's KeyGrabber, which gives each chord one owner: a HotKey never
// releases the other's grab, and a chord the other holds is refused.
//
// Main thread only. A press reaches only the action of the HotKey that holds
// its chord, queued on `main` with the press's X time (the launcher hands it
// to the window manager when it takes the focus). A chord the grabber lets go
// of by itself (another client took it while it was not held) leaves the key
// unregistered, and `onLost` is queued the same way.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "app/platform/executor.h"
#include "app/platform/key_grabber.h"
#include "app/shell/hot_key_config.h"

namespace ferrow::app {

// The chord of a stored shortcut: the X key at its position, and its
// modifiers (Super for the Command bit). None for a position with no X key.
std::optional<KeyChord> chordFor(const HotKeyConfig& config);

class HotKey {
 public:
  using Action = std::function<void(uint32_t x_time)>;

  // `grabber` and `main` outlive this object.
  HotKey(uint32_t id, KeyGrabber& grabber, Executor& main);
  // Releases the grab; a press already queued then does nothing.
  ~HotKey();
  HotKey(const HotKey&) = delete;
  HotKey& operator=(const HotKey&) = delete;

  uint32_t id() const { return id_; }
  // The action of later presses, also of presses queued but not yet run.
  void setAction(Action action);
  // Runs when the grabber dropped the registered chord.
  void setOnLost(std::function<void()> on_lost) { on_lost_ = std::move(on_lost); }

  // (Re-)registers: the held chord is released first, whatever the outcome,
  // so a refused shortcut leaves this key unregistered. True when the system
  // took it; false also for a key position with no X key.
  bool registerKey(const HotKeyConfig& config) { return registerChord(chordFor(config)); }
  bool registerChord(std::optional<KeyChord> chord);
  // Releases the held chord, if any.
  void unregister();
  bool registered() const { return held_.has_value(); }

 private:
  void lost(uint64_t registration);

  uint32_t id_;
  KeyGrabber& grabber_;
  Executor& main_;
  std::optional<KeyChord> held_;
  uint64_t registrations_ = 0;  // counts registerChord() calls
  std::shared_ptr<Action> action_;  // queued presses hold it weakly
  std::function<void()> on_lost_;
  std::shared_ptr<HotKey*> self_ = std::make_shared<HotKey*>(this);  // queued losses hold it weakly
};

}  // namespace ferrow::app
