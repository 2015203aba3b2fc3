// GIO names a struct member `signals`, which Qt defines as a keyword.
#pragma push_macro("signals")
#undef signals
#include <gio/gdesktopappinfo.h>
#pragma pop_macro("signals")

#include "app/platform/login_item.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

namespace ferrow::app {
namespace {

QString readAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

void writeFile(const QString& path, const QString& text) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(text.toUtf8());
}

// What the desktop runs for the entry, program and arguments: GLib reads
// the file, expands its field codes and splits the command line as a shell
// would.
QStringList launchedCommand(const QString& entry_path) {
  GDesktopAppInfo* info = g_desktop_app_info_new_from_filename(entry_path.toUtf8().constData());
  if (!info) return {"<unreadable entry>"};
  gchar** argv = nullptr;
  QStringList command{"<unparsable Exec>"};
  const char* commandline = g_app_info_get_commandline(G_APP_INFO(info));
  QString expanded = QString::fromUtf8(commandline).replace("%%", "%");
  if (g_shell_parse_argv(expanded.toUtf8().constData(), nullptr, &argv, nullptr)) {
    command.clear();
    for (gchar** arg = argv; *arg; ++arg) command << QString::fromUtf8(*arg);
    g_strfreev(argv);
  }
  g_object_unref(info);
  return command;
}

// Exactly this executable, told that the desktop started it at login.
TEST(AutostartLoginItemTest, TheDesktopRunsExactlyThisExecutableSayingItIsAtLogin) {
  struct Case {
    const char* folder;  // of the executable, in a temporary folder
    const char* exec;    // the Exec value in the file, after that folder
    // GLib looks the program up before it expands %%, so it never finds
    // one with a % in its path; the entry is still valid.
    bool glib_finds = true;
  };
  const Case cases[] = {
      {"plain", R"(/plain/ferrow")"},
      {"my apps", R"(/my apps/ferrow")"},
      {"$HOME", R"(/\\$HOME/ferrow")"},
      {"say \"hi\"", R"(/say \\"hi\\"/ferrow")"},
      {"100%", R"(/100%%/ferrow")", false},
      {"back\\slash", R"(/back\\\\slash/ferrow")"},
      {"`id`", R"(/\\`id\\`/ferrow")"},
  };
  QTemporaryDir dir;
  for (const auto& c : cases) {
    // GLib refuses an entry whose program does not exist.
    const QString executable = dir.filePath(QString::fromUtf8(c.folder) + "/ferrow");
    ASSERT_TRUE(QDir().mkpath(QFileInfo(executable).path()));
    writeFile(executable, "#!/bin/sh\n");
    QFile::setPermissions(executable, QFile::ReadOwner | QFile::ExeOwner);

    AutostartLoginItem item(dir.filePath("autostart"), "ferrow", executable);
    ASSERT_EQ(item.setEnabled(true), std::nullopt);
    const QString exec = "Exec=\"" + QString(dir.path()).replace("\\", "\\\\") + QString::fromUtf8(c.exec);
    EXPECT_TRUE(readAll(item.path()).contains("\n" + exec + " --at-login\n")) << readAll(item.path()).toStdString();
    if (c.glib_finds) {
      EXPECT_EQ(launchedCommand(item.path()), (QStringList{executable, "--at-login"}));
    }

    QProcess validate;
    validate.start("desktop-file-validate", {item.path()});
    ASSERT_TRUE(validate.waitForFinished());
    EXPECT_EQ(validate.exitCode(), 0) << c.folder;
    EXPECT_EQ(validate.readAllStandardOutput(), "") << c.folder;
  }
}

TEST(AutostartLoginItemTest, OnWhileTheEntryExistsAndTheDesktopHasNotSwitchedItOff) {
  QTemporaryDir dir;
  AutostartLoginItem item(dir.filePath("autostart"), "org.example.Ferrow", "/usr/bin/ferrow");
  EXPECT_FALSE(item.enabled());
  ASSERT_EQ(item.setEnabled(true), std::nullopt);  // creates the folder
  EXPECT_EQ(item.path(), dir.filePath("autostart/org.example.Ferrow.desktop"));
  EXPECT_TRUE(item.enabled());

  const QString entry = readAll(item.path());
  writeFile(item.path(), entry + "Hidden=true\n");
  EXPECT_FALSE(item.enabled());
  writeFile(item.path(), QString(entry).replace("X-GNOME-Autostart-enabled=true", "X-GNOME-Autostart-enabled=false"));
  EXPECT_FALSE(item.enabled());
  writeFile(item.path(), entry + "[Desktop Action other]\nHidden=true\n");  // another group's key
  EXPECT_TRUE(item.enabled());

  ASSERT_EQ(item.setEnabled(true), std::nullopt);  // a stale entry is replaced whole
  EXPECT_EQ(readAll(item.path()), entry);
  ASSERT_EQ(item.setEnabled(false), std::nullopt);
  EXPECT_FALSE(QFile::exists(item.path()));
  EXPECT_EQ(item.setEnabled(false), std::nullopt);  // already off
}

TEST(AutostartLoginItemTest, AFailedWriteSaysWhereAndWhy) {
  QTemporaryDir dir;
  writeFile(dir.filePath("autostart"), "a file where the folder should be");
  AutostartLoginItem item(dir.filePath("autostart"), "ferrow", "/usr/bin/ferrow");
  const auto error = item.setEnabled(true);
  ASSERT_TRUE(error.has_value());
  EXPECT_TRUE(error->startsWith(item.path() + ": ")) << error->toStdString();
  EXPECT_GT(error->size(), item.path().size() + 2);
  EXPECT_FALSE(item.enabled());
}

}  // namespace
}  // namespace ferrow::app
