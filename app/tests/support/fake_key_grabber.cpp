#include "app/tests/support/fake_key_grabber.h"

namespace ferrow::app::testing {

namespace {
std::string name(KeyChord chord) {
  return std::to_string(chord.keycode) + "/" + std::to_string(chord.modifiers);
}
}  // namespace

bool FakeKeyGrabber::grab(KeyChord chord, OnPress on_press) {
  if (taken_.contains(chord) || held_.contains(chord)) {
    calls.push_back("refused " + name(chord));
    return false;
  }
  calls.push_back("grab " + name(chord));
  held_.emplace(chord, std::move(on_press));
  return true;
}

void FakeKeyGrabber::release(KeyChord chord) {
  if (held_.erase(chord)) calls.push_back("release " + name(chord));
}

bool FakeKeyGrabber::press(KeyChord chord, uint32_t x_time) {
  auto it = held_.find(chord);
  if (it == held_.end()) return false;
  const OnPress on_press = it->second;
  if (on_press) on_press(x_time);
  return true;
}

}  // namespace ferrow::app::testing
