/*
 * Checks which desktop settings program is opened for keyboard shortcuts, and on which page. The
 * programs are planted scripts that write their own name and arguments to a file, and PATH is
 * narrowed to their folder so that the machine's real ones are not found through it. The opened
 * program runs detached, so the test polls that file for its line.
 */
#include "app/platform/keyboard_settings.h"

#include <gtest/gtest.h>

#include <QFile>

#include <cstdlib>

#include "app/tests/settings/fake_tools.h"
#include "app/tests/support/wait.h"

namespace ferrow::app {
namespace {

// Runs `body` with PATH holding only the tools' folder.
template <class Body>
void withPath(const QString& folder, Body body) {
  // Copied, because setenv may invalidate the pointer getenv returned.
  const std::string saved = std::getenv("PATH") ? std::getenv("PATH") : "";
  ::setenv("PATH", folder.toUtf8().constData(), 1);
  body();
  ::setenv("PATH", saved.c_str(), 1);
}

// The line a detached process writes, once it is whole.
QString waitForLine(const QString& path) {
  QByteArray text;
  testing::waitFor([&] {
    QFile file(path);
    text = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    return text.endsWith('\n');
  });
  return QString::fromUtf8(text).trimmed();
}

TEST(DesktopKeyboardSettingsTest, OpensGnomesKeyboardPageElseKdesShortcuts) {
  testing::FakeTools tools;
  const QString log = tools.path("opened");
  // Shell built-ins only: PATH holds nothing else.
  const QString script = "#!/bin/sh\necho \"${0##*/} $*\" > '" + log + "'\n";
  withPath(tools.path(""), [] { EXPECT_FALSE(DesktopKeyboardSettings().available()); });

  tools.writeScript("systemsettings", script);
  withPath(tools.path(""), [&] {
    DesktopKeyboardSettings settings;
    ASSERT_TRUE(settings.available());
    settings.open();
  });
  EXPECT_EQ(waitForLine(log), "systemsettings kcm_keys");

  // Without this the wait below would end at once on the line the first program wrote.
  QFile::remove(log);
  tools.writeScript("gnome-control-center", script);
  withPath(tools.path(""), [] { DesktopKeyboardSettings().open(); });
  EXPECT_EQ(waitForLine(log), "gnome-control-center keyboard");
}

}  // namespace
}  // namespace ferrow::app
