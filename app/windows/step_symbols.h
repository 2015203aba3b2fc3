// The symbols beside the onboarding's steps, drawn in code (sharp at every
// size) and filled with the brand gradient: a keyboard, a folder, sliders,
// and a clock.
#pragma once

#include <QIcon>

namespace ferrow::app {

enum class StepSymbol { kKeyboard, kFolder, kSliders, kClock };

QIcon stepSymbol(StepSymbol symbol);

}  // namespace ferrow::app
