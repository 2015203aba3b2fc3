// Qt's own ways to quit (QCoreApplication::quit(), the session manager's
// "die" after a log-out) arrive as a Quit event at the application object.
// This filter takes that event and reports it instead, so that every quit
// goes through the application's one quit path, which decides whether the
// process ends or hides into the tray.
//
// Main thread only.
#pragma once

#include <QObject>

#include <functional>

namespace ferrow::app {

class QtQuitFilter final : public QObject {
  Q_OBJECT

 public:
  // Installs itself on the application object until destroyed.
  explicit QtQuitFilter(std::function<void()> on_quit);
  ~QtQuitFilter() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  std::function<void()> on_quit_;
};

}  // namespace ferrow::app
