// The desktop's tray through QSystemTrayIcon, whose icon is made only once a
// tray exists. Qt decides once per process whether it shows StatusNotifier
// items (the tray protocol of today's panels, over the session bus), at its
// first tray icon or tray question, and keeps that answer: asked before a
// panel that starts late had registered its host, it would keep Ferrow out
// of that panel for the whole run. So this class follows the host on the
// session bus itself (org.kde.StatusNotifierWatcher and its
// IsStatusNotifierHostRegistered), and makes the icon when a host is there,
// or when available() finds an X tray (the XEmbed system-tray selection),
// which Qt then follows by itself.
//
// Main thread only.
#pragma once

#include <QDBusConnection>
#include <QDBusServiceWatcher>
#include <QObject>

#include <functional>
#include <memory>
#include <vector>

#include "app/platform/tray.h"

class QSystemTrayIcon;

namespace ferrow::app {

class SystemTray final : public QObject, public Tray {
  Q_OBJECT

 public:
  // `bus` is the session bus in the application.
  explicit SystemTray(QDBusConnection bus);
  ~SystemTray() override;

  bool available() override;
  void install(const QIcon& icon, const QString& tool_tip, QMenu* menu) override;
  void setOnChange(std::function<void()> changed) override { on_change_ = std::move(changed); }
  // Known once the first question to the StatusNotifier watcher is answered
  // (an error, no watcher, is an answer).
  void whenKnown(std::function<void()> then) override;

  // Whether the icon has been made.
  bool iconShown() const { return icon_ != nullptr; }

 private Q_SLOTS:
  void hostRegistered();

 private:
  void askForHost();
  void setHost(bool host);
  bool xTray() const;
  void makeIcon();

  QDBusConnection bus_;
  QDBusServiceWatcher watcher_;
  bool host_ = false;
  QIcon image_;
  QString tool_tip_;
  QMenu* menu_ = nullptr;
  std::unique_ptr<QSystemTrayIcon> icon_;
  bool in_host_ = false;  // the icon went to the StatusNotifier host, not the X tray
  std::function<void()> on_change_;
  bool known_ = false;
  std::vector<std::function<void()>> waiting_;  // for known_
};

}  // namespace ferrow::app
