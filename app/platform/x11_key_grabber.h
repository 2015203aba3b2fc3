// Global key grabs on X11, through Qt's own connection.
//
// Each chord is grabbed on the root window in every lock variant (none, Caps
// Lock, Num Lock, both) with checked requests whose errors are read at once:
// a grab another client holds fails with BadAccess, which the unchecked
// XGrabKey would report only later, after claiming success. The Alt, Super
// and Num Lock bits come from the server's modifier mapping; when it changes
// (a layout tool at log-in, xmodmap) the held chords are grabbed again with
// the new bits, so that they keep working with Num Lock on. A native event
// filter matches presses on the root by key code and state with the lock
// bits removed.
#pragma once

#include <QAbstractNativeEventFilter>

#include <functional>
#include <optional>
#include <vector>

#include "app/platform/key_grabber.h"
#include "app/platform/key_repeat.h"
#include "app/platform/x11_display.h"

namespace ferrow::app {

class X11KeyGrabber final : public KeyGrabber, private QAbstractNativeEventFilter {
 public:
  // Main thread, after the application object; installs the event filter.
  explicit X11KeyGrabber(X11Display display);
  // Releases every grab and removes the filter; before the application
  // object goes, which closes the connection.
  ~X11KeyGrabber() override;
  X11KeyGrabber(const X11KeyGrabber&) = delete;
  X11KeyGrabber& operator=(const X11KeyGrabber&) = delete;

  bool grab(KeyChord chord, OnPress on_press, OnLost on_lost) override;
  void release(KeyChord chord) override;
  void suspend() override;
  void resume() override;
  bool globalKeys() const override { return true; }

 private:
  struct ModifierBits {
    uint16_t alt = 0;
    uint16_t super = 0;
    uint16_t num_lock = 0;  // 0 when no key of the keyboard is Num Lock
  };
  struct Grab {
    KeyChord chord;
    uint16_t mask = 0;      // the chord's modifiers as server bits
    uint16_t num_lock = 0;  // the Num Lock bit its variants were grabbed with
    OnPress on_press;
    OnLost on_lost;
  };

  bool nativeEventFilter(const QByteArray& type, void* message, qintptr* result) override;
  bool onKey(uint8_t type, const void* event);

  const ModifierBits& modifierBits();
  uint16_t serverMask(uint8_t modifiers);
  // Sets the grab's server bits from the current modifier mapping.
  void place(Grab& grab);
  bool grabVariants(const Grab& grab);
  void ungrabVariants(const Grab& grab);
  void mappingChanged();
  // Drops the grabs `refused` answers true for, then tells their owners.
  void dropRefused(const std::function<bool(Grab&)>& refused);

  X11Display x_;
  std::optional<ModifierBits> bits_;  // none until read, and after MappingNotify
  std::vector<Grab> grabs_;           // held chords, also while suspended
  int suspended_ = 0;
  KeyRepeatFilter repeats_;
};

}  // namespace ferrow::app
