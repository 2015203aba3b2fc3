/*
 * Tracks which chords are held, logs each outcome in calls, and plays presses and losses to the
 * owners' callbacks. A chord another client takes while it is held stays held, and can still be
 * pressed, until resume() drops it.
 */
#include "app/tests/support/fake_key_grabber.h"

namespace ferrow::app::testing {

namespace {
std::string name(KeyChord chord) {
  return std::to_string(chord.keycode) + "/" + std::to_string(chord.modifiers);
}
}  // namespace

bool FakeKeyGrabber::grab(KeyChord chord, OnPress on_press, OnLost on_lost) {
  if (!global_keys || taken_.contains(chord) || held_.contains(chord)) {
    calls.push_back("refused " + name(chord));
    return false;
  }
  calls.push_back("grab " + name(chord));
  held_.emplace(chord, Owner{std::move(on_press), std::move(on_lost)});
  return true;
}

void FakeKeyGrabber::resume() {
  ++resumes;
  std::vector<OnLost> lost;
  std::erase_if(held_, [&](auto& entry) {
    if (!taken_.contains(entry.first)) return false;
    calls.push_back("lost " + name(entry.first));
    lost.push_back(std::move(entry.second.on_lost));
    return true;
  });
  // Owners are told only after the sweep, because a callback may grab or release chords and so
  // change held_ during the walk.
  for (const OnLost& tell : lost) {
    if (tell) tell();
  }
}

void FakeKeyGrabber::release(KeyChord chord) {
  if (held_.erase(chord)) calls.push_back("release " + name(chord));
}

bool FakeKeyGrabber::press(KeyChord chord, uint32_t x_time) {
  auto it = held_.find(chord);
  if (it == held_.end()) return false;
  // Copied because the callback may release its own chord, which destroys the stored one.
  const OnPress on_press = it->second.on_press;
  if (on_press) on_press(x_time);
  return true;
}

}  // namespace ferrow::app::testing
