/*
 * Switches the start at login by writing or removing one desktop entry file, and reads the same
 * file back to tell whether it is on. setEnabled() takes its text from entryText(), which has
 * execValue() escape the executable's path. The state is not cached, so an edit made to the file
 * by something else shows at the next enabled().
 */
#include "app/platform/login_item.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QSaveFile>

#include "app/platform/environment.h"

namespace ferrow::app {

namespace {

QString desktopId() {
  const QString id = QGuiApplication::desktopFileName();
  return id.isEmpty() ? QStringLiteral("ferrow") : id;
}

// The value of `key` in the [Desktop Entry] group, trimmed; none when absent.
std::optional<QString> entryValue(const QString& text, const QString& key) {
  bool in_entry = false;
  for (const auto& raw : text.split('\n')) {
    const QString line = raw.trimmed();
    if (line.startsWith('[')) {
      in_entry = line == "[Desktop Entry]";
      continue;
    }
    // The split is at the first equals sign, so a value may contain more of them; a line with
    // nothing before the sign is passed over.
    const auto equals = line.indexOf('=');
    if (in_entry && equals > 0 && line.left(equals).trimmed() == key) return line.mid(equals + 1).trimmed();
  }
  return std::nullopt;
}

}  // namespace

AutostartLoginItem::AutostartLoginItem()
    : AutostartLoginItem(QString::fromStdString(Environment().configHome()) + "/autostart", desktopId(),
                         QCoreApplication::applicationFilePath()) {}

AutostartLoginItem::AutostartLoginItem(QString autostart_folder, QString desktop_id, QString executable)
    : folder_(std::move(autostart_folder)), desktop_id_(std::move(desktop_id)), executable_(std::move(executable)) {}

QString AutostartLoginItem::path() const { return folder_ + "/" + desktop_id_ + ".desktop"; }

// Two passes whose order matters: the first escapes what is special inside double quotes, the
// second escapes that result as a desktop entry string. For /opt/a$b the first gives /opt/a\$b and
// the second "/opt/a\\$b", quotes included. One backslash in the path ends up as four.
QString AutostartLoginItem::execValue(const QString& executable) {
  QString quoted;
  for (const QChar c : executable) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    quoted += c;
  }
  QString value;
  for (const QChar c : '"' + quoted + '"') {
    if (c == '\\') value += "\\\\";
    else if (c == '\n') value += "\\n";
    else if (c == '\t') value += "\\t";
    else if (c == '\r') value += "\\r";
    else if (c == '%') value += "%%";
    else value += c;
  }
  return value;
}

QString AutostartLoginItem::entryText(const QString& executable) {
  // The two-argument arg() fills both places in one pass, so a %2 inside the path is not taken for
  // the second place.
  return QStringLiteral("[Desktop Entry]\n"
                        "Type=Application\n"
                        "Name=Ferrow\n"
                        "Exec=%1 %2\n"
                        "Terminal=false\n"
                        "X-GNOME-Autostart-enabled=true\n")
      .arg(execValue(executable), QString::fromLatin1(kAtLoginArgument));
}

bool AutostartLoginItem::enabled() const {
  QFile file(path());
  if (!file.open(QIODevice::ReadOnly)) return false;
  const QString text = QString::fromUtf8(file.readAll());
  // An absent key gives none, which differs from both strings, so a file with neither key counts
  // as on.
  return entryValue(text, "Hidden") != "true" && entryValue(text, "X-GNOME-Autostart-enabled") != "false";
}

std::optional<QString> AutostartLoginItem::setEnabled(bool on) {
  if (!on) {
    QFile file(path());
    // A file that is already gone is a success, so switching off twice reports no error.
    if (!file.exists() || file.remove()) return std::nullopt;
    return path() + ": " + file.errorString();
  }
  // The result is not checked here: without the folder, open() below fails and its error is
  // returned.
  QDir().mkpath(folder_);
  QSaveFile file(path());
  // QSaveFile replaces the target only in commit(), so a failed open or write leaves an earlier
  // entry as it was.
  if (!file.open(QIODevice::WriteOnly) || file.write(entryText(executable_).toUtf8()) < 0 || !file.commit()) {
    return path() + ": " + file.errorString();
  }
  return std::nullopt;
}

}  // namespace ferrow::app
