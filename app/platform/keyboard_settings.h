// The desktop's keyboard settings, where the user frees a shortcut that
// Ferrow should have. Main thread.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace ferrow::app {

class KeyboardSettings {
 public:
  virtual ~KeyboardSettings() = default;
  // Whether there is a settings program to open.
  virtual bool available() const = 0;
  // Opens it without waiting; whether it came up is not reported.
  virtual void open() = 0;
};

// GNOME's settings on its keyboard page, else KDE's on its shortcuts page,
// whichever is found on PATH first when this object is made.
class DesktopKeyboardSettings final : public KeyboardSettings {
 public:
  DesktopKeyboardSettings();

  bool available() const override { return command_.has_value(); }
  void open() override;

 private:
  struct Command {
    QString program;
    QStringList arguments;
  };
  std::optional<Command> command_;
};

}  // namespace ferrow::app
