/*
 * Tells a new press from a repeat by two bits and the last release time kept for each keycode.
 */
#include "app/platform/key_repeat.h"

namespace ferrow::app {

bool KeyRepeatFilter::press(uint8_t keycode, uint32_t x_time) {
  // Unsigned: the server's millisecond clock wraps.
  const bool repeat = down_[keycode] ||
                      (released_[keycode] && x_time - released_at_[keycode] <= kRepeatPairMs);
  down_[keycode] = true;
  released_[keycode] = false;
  return !repeat;
}

void KeyRepeatFilter::release(uint8_t keycode, uint32_t x_time) {
  down_[keycode] = false;
  released_[keycode] = true;
  released_at_[keycode] = x_time;
}

void KeyRepeatFilter::forget(uint8_t keycode) {
  // With both bits clear the next press counts as new, whatever time released_at_ still holds.
  down_[keycode] = false;
  released_[keycode] = false;
}

}  // namespace ferrow::app
