// The notice that the computer is going down or the user is logging out:
// logind's PrepareForShutdown(true) on the system bus, or the session
// manager's request to save before the session ends. Either means the next
// quit must really end the process (the launcher does not hide into the tray
// then). Without a system bus, or without a session manager, that source
// stays silent.
//
// Main thread only.
#pragma once

#include <QDBusConnection>
#include <QObject>

#include <functional>

class QSessionManager;

namespace ferrow::app {

class PowerOffNotice final : public QObject {
  Q_OBJECT

 public:
  // `system_bus` is QDBusConnection::systemBus() in the application; only
  // signals from the owner of org.freedesktop.login1 count, a name only
  // logind may own there. The session manager is followed when a
  // QGuiApplication exists.
  PowerOffNotice(QDBusConnection system_bus, std::function<void()> on_power_off);

  // Whether logind's signal is followed (false without a system bus).
  bool watchesLogind() const { return watches_logind_; }

 private Q_SLOTS:
  void prepareForShutdown(bool starting);

 private:
  std::function<void()> on_power_off_;
  bool watches_logind_ = false;
};

}  // namespace ferrow::app
