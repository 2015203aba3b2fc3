/*
 * Turns a stored shortcut into a chord and holds at most one grab, recorded in held_. The
 * grabber's callbacks only post to the main executor; the posted work then reaches the action or
 * the object through weak pointers, so whatever is still queued after destruction finds nothing.
 */
#include "app/shell/hot_key.h"

#include <utility>

namespace ferrow::app {

std::optional<KeyChord> chordFor(const HotKeyConfig& config) {
  const auto x_key = xKeyCodeForPosition(config.keyCode);
  // The bound keeps the cast below from wrapping, as 256 would become 0.
  if (!x_key || *x_key > 255) return std::nullopt;
  uint8_t modifiers = 0;
  if (config.modifiers & kControlKeyMask) modifiers |= kModControl;
  if (config.modifiers & kAltKeyMask) modifiers |= kModAlt;
  if (config.modifiers & kShiftKeyMask) modifiers |= kModShift;
  if (config.modifiers & kSuperKeyMask) modifiers |= kModSuper;
  return KeyChord{static_cast<uint8_t>(*x_key), modifiers};
}

HotKey::HotKey(uint32_t id, KeyGrabber& grabber, Executor& main)
    : id_(id), grabber_(grabber), main_(main), action_(std::make_shared<Action>()) {}

HotKey::~HotKey() { unregister(); }

void HotKey::setAction(Action action) { *action_ = std::move(action); }

bool HotKey::registerChord(std::optional<KeyChord> chord) {
  unregister();
  // Counted even when the chord is empty, so a loss queued from registration 1 no longer matches
  // once a second call has made the count 2.
  const uint64_t registration = ++registrations_;
  if (!chord) return false;
  const bool granted = grabber_.grab(
      *chord,
      [this, weak = std::weak_ptr(action_)](uint32_t x_time) {
        main_.post([weak, x_time] {
          if (auto action = weak.lock(); action && *action) (*action)(x_time);
        });
      },
      [this, weak = std::weak_ptr(self_), registration] {
        main_.post([weak, registration] {
          if (auto self = weak.lock()) (*self)->lost(registration);
        });
      });
  if (granted) held_ = chord;
  return granted;
}

void HotKey::lost(uint64_t registration) {
  // A loss queued before a later registration is not that one's.
  if (registration != registrations_ || !held_) return;
  held_.reset();  // the grabber holds nothing to release
  if (on_lost_) on_lost_();
}

void HotKey::unregister() {
  // held_ is emptied as the chord is taken out, so a repeated call releases nothing.
  if (auto chord = std::exchange(held_, std::nullopt)) grabber_.release(*chord);
}

}  // namespace ferrow::app
