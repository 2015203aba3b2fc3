// Tells a fresh key press from the repeats of a held key. The server reports
// a held key either as presses without releases (detectable auto-repeat) or
// as release-press pairs stamped in the same millisecond or the next few;
// both count as one press. No hand releases a key and presses it again
// within kRepeatPairMs.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>

namespace ferrow::app {

class KeyRepeatFilter {
 public:
  static constexpr uint32_t kRepeatPairMs = 10;

  // True when this press starts a new hold of `keycode`.
  bool press(uint8_t keycode, uint32_t x_time);
  void release(uint8_t keycode, uint32_t x_time);
  // Drops what is known of `keycode`, for a grab that ends while the key may
  // be down (its release then goes elsewhere).
  void forget(uint8_t keycode);

 private:
  std::bitset<256> down_;
  std::bitset<256> released_;              // a release was seen since the last press
  std::array<uint32_t, 256> released_at_{};  // its time
};

}  // namespace ferrow::app
