/*
 * Joins a D-Bus signal and a Qt session signal into one callback. Neither source knows of the
 * other, so the callback may run more than once and has to allow for that.
 */
#include "app/platform/power_off_notice.h"

#include <QGuiApplication>
#include <QSessionManager>

namespace ferrow::app {

PowerOffNotice::PowerOffNotice(QDBusConnection system_bus, std::function<void()> on_power_off)
    : on_power_off_(std::move(on_power_off)) {
  watches_logind_ = system_bus.isConnected() &&
                    system_bus.connect("org.freedesktop.login1", "/org/freedesktop/login1",
                                       "org.freedesktop.login1.Manager", "PrepareForShutdown", this,
                                       SLOT(prepareForShutdown(bool)));
  if (auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    // Passing this as the context ends the connection with the object, so the lambda never runs on
    // a destroyed one.
    connect(gui, &QGuiApplication::commitDataRequest, this, [this](QSessionManager&) {
      if (on_power_off_) on_power_off_();
    });
  }
}

// False is sent when a shut-down was cancelled; the process stays as it is.
void PowerOffNotice::prepareForShutdown(bool starting) {
  if (starting && on_power_off_) on_power_off_();
}

}  // namespace ferrow::app
