#include <QCursor>
#include <QMenu>
#include <QSystemTrayIcon>

#include "app/platform/tray.h"

namespace ferrow::app {

namespace {

class SystemTray final : public Tray {
 public:
  bool available() const override { return QSystemTrayIcon::isSystemTrayAvailable(); }

  void install(const QIcon& icon, const QString& tool_tip, QMenu* menu) override {
    icon_.setIcon(icon);
    icon_.setToolTip(tool_tip);
    icon_.setContextMenu(menu);
    // A left click opens the same menu; trays send it as Trigger.
    QObject::connect(&icon_, &QSystemTrayIcon::activated, menu,
                     [menu](QSystemTrayIcon::ActivationReason reason) {
                       if (reason == QSystemTrayIcon::Trigger) menu->popup(QCursor::pos());
                     });
    icon_.show();
  }

 private:
  QSystemTrayIcon icon_;
};

}  // namespace

std::unique_ptr<Tray> makeSystemTray() { return std::make_unique<SystemTray>(); }

}  // namespace ferrow::app
