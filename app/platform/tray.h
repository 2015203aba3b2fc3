// The desktop's tray (the notification area), where the application keeps an
// icon with its menu while it runs without windows. Desktops may have none,
// or get one only later (a panel started after Ferrow at log-in), so whether
// one exists is asked at the moment it matters.
//
// Main thread only.
#pragma once

#include <QIcon>
#include <QString>

#include <functional>
#include <memory>

class QMenu;

namespace ferrow::app {

class Tray {
 public:
  virtual ~Tray() = default;
  // Whether a tray shows the icon at this moment. A tray found here for the
  // first time gets the icon at once.
  virtual bool available() = 0;
  // Shows `icon` with its tool tip and `menu` (owned by the caller, outlives
  // this object); a right or a left click opens the menu. Where no tray
  // exists yet, the icon appears when one does.
  virtual void install(const QIcon& icon, const QString& tool_tip, QMenu* menu) = 0;
  // `changed` runs when a tray comes or goes, as far as the tray is told of
  // it (a StatusNotifier host registering or leaving the session bus).
  virtual void setOnChange(std::function<void()> changed) = 0;
  // Runs `then` once whether a tray exists is known: at once when it is
  // already, else when the desktop first answered (within a few seconds).
  virtual void whenKnown(std::function<void()> then) = 0;
};

using TrayFactory = std::function<std::unique_ptr<Tray>()>;

// The tray of this desktop (system_tray.h).
std::unique_ptr<Tray> makeSystemTray();

}  // namespace ferrow::app
