#include "app/settings/bindings.h"

#include <QCheckBox>
#include <QSignalBlocker>

#include "app/shell/app_settings.h"

namespace ferrow::app {

void bindSwitch(QCheckBox& box, AppSettings& settings, bool (AppSettings::*get)() const,
                void (AppSettings::*set)(bool), void (AppSettings::*changed)(bool)) {
  box.setChecked((settings.*get)());
  // clicked, not toggled: only the user's own clicks and keys write.
  QObject::connect(&box, &QCheckBox::clicked, &settings, [&settings, set](bool on) { (settings.*set)(on); });
  QObject::connect(&settings, changed, &box, [&box](bool on) {
    const QSignalBlocker blocker(&box);
    box.setChecked(on);
  });
}

}  // namespace ferrow::app
