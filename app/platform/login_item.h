// Starting Ferrow when the user logs in to the desktop. Main thread.
#pragma once

#include <QString>

#include <optional>

namespace ferrow::app {

// The argument the autostart entry starts Ferrow with: a start by the
// desktop at login, which shows no window.
inline constexpr char kAtLoginArgument[] = "--at-login";

class LoginItem {
 public:
  virtual ~LoginItem() = default;
  // Whether the desktop starts Ferrow at login now, read afresh.
  virtual bool enabled() const = 0;
  // Asks for Ferrow to be started at login, or no longer; none on success,
  // else what went wrong, for the user. Read enabled() afterwards for what
  // the desktop will do.
  virtual std::optional<QString> setEnabled(bool on) = 0;
};

// An XDG autostart entry: `<autostart folder>/<desktop id>.desktop`, which
// the desktop reads at login. It counts as on while it exists without
// Hidden=true or X-GNOME-Autostart-enabled=false (the desktop's own way to
// switch an entry off). Written whole through a temporary file; removed to
// switch off.
class AutostartLoginItem final : public LoginItem {
 public:
  // The running executable, under this application's desktop-file id
  // (QGuiApplication::desktopFileName(), else "ferrow"), in
  // $XDG_CONFIG_HOME/autostart.
  AutostartLoginItem();
  AutostartLoginItem(QString autostart_folder, QString desktop_id, QString executable);

  bool enabled() const override;
  std::optional<QString> setEnabled(bool on) override;

  QString path() const;
  // The entry's text for `executable`, started with kAtLoginArgument.
  static QString entryText(const QString& executable);
  // `executable` as the Exec key's value: quoted, with the quoting rule's
  // and then the string rule's escapes, and % doubled.
  static QString execValue(const QString& executable);

 private:
  const QString folder_;
  const QString desktop_id_;
  const QString executable_;
};

}  // namespace ferrow::app
