/*
 * Drives the help window through its controller and checks what a user would see and click: its
 * texts, its place on the screen, and the addresses its buttons open. The shortcut's state comes
 * in through a published value that the tests change while the window is open or closed. Clicks go
 * through the address opener to a fake that records each request; a test then answers a request by
 * its index and runs the main executor, which is when a failure window appears.
 */
#include "app/windows/help_window.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QUrlQuery>
#include <QWidget>

#include "app/shell/parlo_card.h"
#include "app/shell/parlo_promo.h"
#include "app/tests/shell/artefacts.h"
#include "app/tests/support/fake_url_opener.h"
#include "app/tests/support/fake_window_system.h"
#include "app/tests/support/fake_workspace.h"
#include "app/tests/support/manual_executor.h"
#include "app/tests/support/marking_translator.h"
#include "app/tests/windows/qt_printing.h"
#include "app/windows/address_opener.h"
#include "app/windows/build_info.h"
#include "app/windows/feedback.h"

namespace ferrow::app {
namespace {

// The controller is declared last because it is given the members above it: they are built before
// it and destroyed after it. The window frame is set in the constructor body, after the controller
// exists but before any test shows the window. Each test calls show() before it uses window().
class HelpWindowTest : public ::testing::Test {
 protected:
  HelpWindowTest() { windows.frame = QMargins(1, 18, 1, 4); }
  QWidget& window() { return *controller.window(); }
  // Many labels share one object name. They come back in the order of the widget tree, so
  // comparing the list checks the order as well as the words.
  QStringList texts(const char* name) {
    QStringList out;
    for (QLabel* label : window().findChildren<QLabel*>(QString::fromLatin1(name))) out << label->text();
    return out;
  }
  // The name must belong to a label in the window, as the pointer found is used without a check.
  QString text(const char* name) { return window().findChild<QLabel*>(QString::fromLatin1(name))->text(); }
  void click(const char* name) {
    QTest::mouseClick(window().findChild<QAbstractButton*>(QString::fromLatin1(name)), Qt::LeftButton);
  }

  // The shortcut as text, its state, and whether there is a tray icon to mention.
  Published<Reach> reach{Reach{"Ctrl+Alt+Space", ShortcutState::kRegistered, true}};
  testing::FakeUrlOpener opener;
  testing::ManualExecutor main;
  testing::FakeClipboard clipboard;
  AddressOpener addresses{opener, main, clipboard};
  testing::FakeWindowSystem windows;
  HelpWindowController controller{reach, addresses, nullptr, &windows};
};

TEST_F(HelpWindowTest, ModifiersAndExamplesAreShownAsTyped) {
  // Has to exist before show(), so that the texts are already marked when the window is filled.
  // Translated text comes out between « and »; the modifiers and examples below are expected
  // without the marks, which shows that they are not translated: a user must type them exactly so.
  testing::MarkingTranslator translator;
  controller.show();
  // The marks enclose the pattern with its %1, so the application's name is put in after
  // translation.
  EXPECT_EQ(window().windowTitle(), QStringLiteral("«%1 Help»").arg(QStringLiteral("Ferrow")));
  EXPECT_EQ(texts("modifier"),
            (QStringList{QStringLiteral("type:pdf"), QStringLiteral("modified:7d"), QStringLiteral("name:Firefox"),
                         QStringLiteral("folder:Documents"), QStringLiteral("size:>100MB"),
                         QStringLiteral("\"exact phrase\"")}));
  for (QLabel* modifier : window().findChildren<QLabel*>(QStringLiteral("modifier"))) {
    // One width for all of them, whatever the length of the text, so the explanations beside them
    // can line up.
    EXPECT_EQ(modifier->width(), 150) << modifier->text().toStdString();
  }
  const QStringList explanations = texts("explanation");
  // Stops the test here if the count is off, since the next checks index into the list. Index 2
  // belongs to name:Firefox and index 5 to the quoted phrase.
  ASSERT_EQ(explanations.size(), 6);
  EXPECT_EQ(explanations[2], QStringLiteral("«Match file names only, not what is inside the files.»"));
  EXPECT_EQ(explanations[5], QStringLiteral("«Words together in that order.»"));
  EXPECT_EQ(texts("example"),
            (QStringList{QStringLiteral("invoice type:pdf modified:30d"), QStringLiteral("type:video size:>1GB"),
                         QStringLiteral("contract folder:Documents"), QStringLiteral("name:budget type:sheet")}));
}

TEST_F(HelpWindowTest, ParagraphsNameThisSystemsThings) {
  controller.show();
  // The fixture starts with a registered shortcut and a tray icon, so the paragraph offers both
  // ways in.
  EXPECT_EQ(text("opening"),
            QStringLiteral("Press Ctrl+Alt+Space anywhere, or choose Open Ferrow from the tray icon. Start typing. Press "
                           "Return to open the top result, the arrow keys to choose another, and Escape to close. Turn "
                           "on Ctrl+F in the file manager in Settings to also use that shortcut inside the file "
                           "manager."));
  EXPECT_EQ(text("somethingWrong"),
            QStringLiteral("Choose Diagnostics from the Help menu, then Copy Diagnostics, and send it to support. "
                           "More help: ") +
                helpShortAddress());
  testing::keepArtefact(window().grab().toImage(), QStringLiteral("help"));
}

// Said as it is: a shortcut that does not work is not offered as the way
// in, and the tray only where there is one.
TEST_F(HelpWindowTest, TheOpeningParagraphSaysHowToOpenTheSearchBoxNow) {
  struct Case {
    Reach reach;
    const char* first;  // the paragraph up to "Start typing."
  };
  // State and tray vary separately. A registered shortcut is offered with "Press"; a taken one
  // gives the reason and points to Settings; with no global keys the reader is sent to the
  // desktop's own settings. In each state, a missing tray turns the other way in into "start
  // Ferrow again".
  const Case cases[] = {
      {{"Ctrl+Alt+Space", ShortcutState::kRegistered, false}, "Press Ctrl+Alt+Space anywhere, or start Ferrow again."},
      {{"Alt+Space", ShortcutState::kTaken, true},
       "Alt+Space is unavailable: another application holds it. Choose a shortcut in Settings; until then, choose "
       "Open Ferrow from the tray icon."},
      {{"Alt+Space", ShortcutState::kTaken, false},
       "Alt+Space is unavailable: another application holds it. Choose a shortcut in Settings; until then, start "
       "Ferrow again."},
      {{"Ctrl+Alt+Space", ShortcutState::kNoGlobalKeys, false},
       "Ctrl+Alt+Space is unavailable: this desktop gives no application a shortcut of its own. Bind one to Ferrow "
       "in the desktop's keyboard settings, or start Ferrow again."},
  };
  controller.show();
  for (const Case& c : cases) {
    reach.set(c.reach);  // the open window follows
    // Including " Start typing." in the prefix fixes where the first part ends, so an extra
    // sentence before it would fail too.
    EXPECT_TRUE(text("opening").startsWith(QString::fromUtf8(c.first) + QStringLiteral(" Start typing.")))
        << text("opening").toStdString();
  }

  window().close();
  // Changed while the window is closed: the next show() must not bring back the old text.
  reach.set({"Ctrl+Super+A", ShortcutState::kRegistered, true});
  controller.show();
  EXPECT_TRUE(text("opening").startsWith(QStringLiteral("Press Ctrl+Super+A anywhere,"))) << text("opening").toStdString();
}

TEST_F(HelpWindowTest, BuiltOnceAndCentredOnEveryShow) {
  controller.show();
  QWidget* first = &window();
  const QPoint centred = first->pos();
  // Stands for a user dragging the window away. The next show() has to drop that place and return
  // to the centred one, while the widget itself stays the same object.
  first->move(centred + QPoint(-120, 90));
  first->close();
  controller.show();
  EXPECT_EQ(&window(), first);
  EXPECT_EQ(first->pos(), centred);
  EXPECT_TRUE(first->isVisible());
  EXPECT_GE(first->width(), 560);
  EXPECT_GE(first->height(), 560);
}

TEST_F(HelpWindowTest, ButtonsOpenTheirAddresses) {
  controller.show();
  // The order of the three clicks gives the indexes used below: 0 for the mail, 1 for the help
  // page, 2 for the card.
  click("feedback");
  click("helpPage");
  QTest::mouseClick(window().findChild<ParloCard*>(), Qt::LeftButton);
  ASSERT_EQ(opener.opened().size(), 3u);

  // Strict parsing does not repair a badly escaped address, so a mistake in the encoding shows up
  // here.
  const QUrl mail(QString::fromStdString(opener.opened()[0]), QUrl::StrictMode);
  EXPECT_EQ(mail.scheme(), QStringLiteral("mailto"));
  EXPECT_EQ(mail.path(), supportMailbox());
  EXPECT_EQ(QUrlQuery(mail).queryItemValue(QStringLiteral("body"), QUrl::FullyDecoded),
            Feedback::body(appVersion(), appBuild(), systemDescription(), QStringLiteral("en")));
  EXPECT_EQ(opener.opened()[1], (siteBase() + QStringLiteral("help")).toStdString());
  EXPECT_EQ(opener.opened()[2], ParloPromo::url().toString(QUrl::FullyEncoded).toStdString());
}

// Without a mail program or a web browser, a button that opens nothing says
// so and shows the address to copy: the mailbox for the mail, the page's
// address for a page; one that opened says nothing.
TEST_F(HelpWindowTest, AnAddressNothingOpensIsShownToCopy) {
  controller.show();
  click("feedback");
  click("helpPage");
  QTest::mouseClick(window().findChild<ParloCard*>(), Qt::LeftButton);
  struct Case {
    size_t request;
    UrlOpenError error;
    QString headline, address;
  };
  // The first number picks the click being answered. With noApplication set, the headline says
  // what is not installed, a mail program or a web browser; without it, as in the third row, the
  // browser exists but did not start. The opener's own message is not the headline.
  const Case cases[] = {
      {0, {.noApplication = true, .message = "no application opens “mailto” addresses"},
       "No mail program is installed.", supportMailbox()},
      {1, {.noApplication = true, .message = "no application opens “https” addresses"},
       "No web browser is installed.", siteBase() + QStringLiteral("help")},
      {2, {.noApplication = false, .message = "Browser could not open it: no display"},
       "The web browser did not start.", ParloPromo::url().toString(QUrl::FullyEncoded)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.headline.toStdString());
    opener.complete(c.request, c.error);
    if (c.request == 0) {
      // Answering only queues work for the main executor. This can be checked for the first
      // request alone, because later rounds still have the window of the round before.
      EXPECT_EQ(addresses.unopened(), nullptr) << "made on the main thread, not the opener's";
    }
    main.runUntilIdle();
    QDialog* said = addresses.unopened();
    ASSERT_NE(said, nullptr);
    EXPECT_TRUE(said->isVisible());
    EXPECT_EQ(said->findChild<QLabel*>("headline")->text(), c.headline);
    auto* field = said->findChild<QLineEdit*>("address");
    EXPECT_EQ(field->text(), c.address);
    // The whole address is already selected, ready to be copied by hand as well.
    EXPECT_EQ(field->selectedText(), c.address);
    QTest::mouseClick(said->findChild<QPushButton*>("copy"), Qt::LeftButton);
    EXPECT_EQ(clipboard.texts.back(), c.address.toStdString());
    if (c.request == 0) testing::keepArtefact(said->grab().toImage(), QStringLiteral("address-not-opened"));
  }
  // One copy for each press of the button, and none made just by showing a window.
  EXPECT_EQ(clipboard.texts.size(), 3u);

  click("helpPage");
  // The fourth click has index 3. Without an error the answer means success.
  opener.complete(3);  // it opened
  main.runUntilIdle();
  // Carries out deletions that were put off with deleteLater(), so a window already marked for
  // deletion would be gone before the next check.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ASSERT_NE(addresses.unopened(), nullptr) << "the last window stays until closed";
  EXPECT_EQ(addresses.unopened()->findChild<QLabel*>("headline")->text(), "The web browser did not start.");
}

}  // namespace
}  // namespace ferrow::app
