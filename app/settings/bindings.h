// Controls bound to a setting of AppSettings: a user action writes the
// setting once; a change from anywhere is shown without writing it back.
// Main thread.
#pragma once

class QCheckBox;

namespace ferrow::app {

class AppSettings;

// `box` shows get() now and every value `changed` announces; a click
// writes set(). `settings` must outlive `box`.
void bindSwitch(QCheckBox& box, AppSettings& settings, bool (AppSettings::*get)() const,
                void (AppSettings::*set)(bool), void (AppSettings::*changed)(bool));

}  // namespace ferrow::app
