// Global key grabs: key combinations that reach the application whichever
// window has the keyboard focus. One grabber serves the whole process; each
// combination has one owner, which is told of its presses.
//
// Main thread only: grabs, releases and the press callbacks all run there.
#pragma once

#include <compare>
#include <cstdint>
#include <functional>
#include <memory>

namespace ferrow::app {

// Modifier keys of a combination, independent of the server's mapping.
enum KeyModifier : uint8_t {
  kModControl = 1 << 0,
  kModAlt = 1 << 1,
  kModShift = 1 << 2,
  kModSuper = 1 << 3,
};

struct KeyChord {
  uint8_t keycode = 0;    // X key code (8..255)
  uint8_t modifiers = 0;  // KeyModifier bits
  friend auto operator<=>(const KeyChord&, const KeyChord&) = default;
};

class KeyGrabber {
 public:
  // The server time of the press in milliseconds (0 = unknown); a window
  // manager refuses focus to a request older than the user's last input.
  using OnPress = std::function<void(uint32_t x_time)>;
  // The grabber let go of a chord by itself: at resume(), or when a new
  // modifier mapping made it grab again, the server refused it (another
  // client took it meanwhile). Runs once, after the chord was dropped.
  using OnLost = std::function<void()>;

  virtual ~KeyGrabber() = default;

  // Grabs `chord` whatever the Caps Lock and Num Lock states. False, with
  // nothing held, when the server refuses any form of it (another client
  // holds it), when this grabber already holds it for another owner, or when
  // no global grab exists in this session. `on_press` runs once per press;
  // the repeats of a held key are dropped.
  virtual bool grab(KeyChord chord, OnPress on_press, OnLost on_lost) = 0;
  // Releases a chord this grabber holds; nothing for any other.
  virtual void release(KeyChord chord) = 0;

  // While suspended (calls nest) no chord is grabbed at the server, so that
  // a shortcut recorder sees every combination; grab() still answers whether
  // the server would take the chord, and resume() grabs the held chords
  // again. A chord the server refuses at resume() is dropped, and its
  // owner told.
  virtual void suspend() = 0;
  virtual void resume() = 0;

  // False in a session where no application can grab a key for the whole
  // desktop (Wayland, no X server): every grab() answers false there.
  virtual bool globalKeys() const = 0;
};

// The grabber of a session without global grabs (Wayland, no X server):
// every grab answers false.
class NoKeyGrabber final : public KeyGrabber {
 public:
  bool grab(KeyChord, OnPress, OnLost) override { return false; }
  void release(KeyChord) override {}
  void suspend() override {}
  void resume() override {}
  bool globalKeys() const override { return false; }
};

// The grabber of this session: X11 grabs on Qt's connection, else (another
// Qt platform, a Wayland session) a NoKeyGrabber. Main thread, after the
// application object.
std::unique_ptr<KeyGrabber> makeKeyGrabber();

}  // namespace ferrow::app
