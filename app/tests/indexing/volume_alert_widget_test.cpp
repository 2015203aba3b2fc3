// The drive question as the user sees it, on the offscreen platform.
#include "app/indexing/volume_alert.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

namespace ferrow::app {
namespace {

// Matches the exact text, so a changed label shows up as nullptr rather than as a wrong button.
// The cast also gives nullptr for a match that is not a QPushButton.
QPushButton* button(QMessageBox* box, const QString& text) {
  for (auto* b : box->buttons()) {
    if (b->text() == text) return qobject_cast<QPushButton*>(b);
  }
  return nullptr;
}

TEST(VolumeAlertTest, AsksInPlainTextWithThreeAnswersSearchingByDefault) {
  VolumeAlert alert;
  std::optional<VolumeAnswer> answer;
  // The closure keeps a reference to answer, which stays empty until a button is pressed. ask()
  // itself does not wait: the box is inspected right after it returns.
  alert.ask("<b>USB</b>", "1.5 GB", [&](VolumeAnswer a) { answer = a; });
  QMessageBox* box = alert.current();
  ASSERT_NE(box, nullptr);
  EXPECT_TRUE(box->isVisible());
  EXPECT_EQ(box->text(), "Search the drive \"<b>USB</b>\"?");
  EXPECT_EQ(box->informativeText(),
            "It holds 1.5 GB of files. The first scan reads the whole drive, which can take hours. Ferrow scans "
            "external drives gently and skips build folders.");
  // The drive's name is outside input: shown as written, never as markup.
  for (const char* name : {"qt_msgbox_label", "qt_msgbox_informativelabel"}) {
    auto* label = box->findChild<QLabel*>(name);
    ASSERT_NE(label, nullptr) << name;
    EXPECT_EQ(label->textFormat(), Qt::PlainText) << name;
  }
  ASSERT_EQ(box->buttons().size(), 3);
  QPushButton* search = button(box, "Search This Drive");
  ASSERT_NE(search, nullptr);
  EXPECT_EQ(box->defaultButton(), search);
  EXPECT_EQ(box->escapeButton(), button(box, "Not Now"));
  EXPECT_NE(button(box, "Never for This Drive"), nullptr);
  EXPECT_EQ(box->windowModality(), Qt::ApplicationModal);
  // The answer must arrive during the click itself, as no events are processed before the check.
  search->click();
  EXPECT_EQ(answer, VolumeAnswer::kSearch);
}

TEST(VolumeAlertTest, TwoDrivesAreAskedAboutOneAtATime) {
  VolumeAlert alert;
  std::vector<std::pair<QString, VolumeAnswer>> answers;
  alert.ask("First", "0 B", [&](VolumeAnswer a) { answers.emplace_back("First", a); });
  // Asked while the first box is still open, so this question has to wait for its turn.
  alert.ask("Second", "0 B", [&](VolumeAnswer a) { answers.emplace_back("Second", a); });
  QMessageBox* first = alert.current();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->text(), "Search the drive \"First\"?");
  int shown = 0;
  // current() names one box only, so the visible message boxes are counted among the top-level
  // widgets; the && adds 0 or 1 for each.
  for (auto* w : QApplication::topLevelWidgets()) shown += qobject_cast<QMessageBox*>(w) && w->isVisible();
  EXPECT_EQ(shown, 1);

  button(first, "Never for This Drive")->click();
  // The event loop gets a turn before current() is read again, so the next box need not open
  // inside the click. first is not touched after this point.
  QCoreApplication::processEvents();
  QMessageBox* second = alert.current();
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->text(), "Search the drive \"Second\"?");
  button(second, "Not Now")->click();
  QCoreApplication::processEvents();
  EXPECT_EQ(alert.current(), nullptr);
  EXPECT_EQ(answers, (std::vector<std::pair<QString, VolumeAnswer>>{{"First", VolumeAnswer::kNever},
                                                                      {"Second", VolumeAnswer::kNotNow}}));
}

}  // namespace
}  // namespace ferrow::app
