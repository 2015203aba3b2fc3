/*
 * Follows the welcome window from its first showing to the moment it counts as finished. Finishing
 * runs the caller's callback and stores a flag, and the tests check that this happens once at
 * most, whichever way the window is left: by the main button, by closing it, or by both. The
 * button first starts a listing of folders that waits in the executors until the clock is run,
 * which lets a test act in between. Quitting the application or destroying the controller must not
 * count as finishing.
 */
#include "app/windows/onboarding.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QWidget>

#include <memory>

#include "app/shell/app_settings.h"
#include "app/shell/brand.h"
#include "app/tests/shell/artefacts.h"
#include "app/tests/support/fake_defaults_store.h"
#include "app/tests/support/manual_executor.h"
#include "app/tests/windows/qt_printing.h"

namespace ferrow::app {
namespace {

// Both executors share one clock, so a single clock.runUntilIdle() carries work from the pool to
// the main side and on to its end. The controller sits in a unique_ptr so that a test can destroy
// it while work is still waiting.
class OnboardingTest : public ::testing::Test {
 protected:
  void show() {
    controller->show(reach, [this] { ++finishes; });
  }
  QWidget& window() { return *controller->window(); }
  QPushButton& button() { return *window().findChild<QPushButton*>(QStringLiteral("getStarted")); }
  // Asks whether the label would show if the window did, so the answer still means something after
  // the window has closed.
  bool asking() { return window().findChild<QLabel*>(QStringLiteral("asking"))->isVisibleTo(&window()); }
  // No value means the flag was never written, which differs from a stored false.
  std::optional<bool> flag() { return store.boolean(defaults_key::kOnboardingDone); }

  testing::FakeDefaultsStore store;
  Published<Reach> reach{Reach{"Ctrl+Alt+Space", ShortcutState::kRegistered, true}};
  testing::ManualClock clock;
  testing::ManualExecutor main{clock}, pool{clock};
  std::unique_ptr<OnboardingController> controller = std::make_unique<OnboardingController>(store, main, pool);
  int finishes = 0;
};

TEST_F(OnboardingTest, MainButtonFinishesOnceTheFoldersAreReadAndClosesTheWindow) {
  EXPECT_FALSE(OnboardingController::done(store));
  show();
  ASSERT_TRUE(window().isVisible());
  EXPECT_EQ(window().windowTitle(), QStringLiteral("Welcome to Ferrow"));
  EXPECT_EQ(button().text(), QStringLiteral("Get Started")) << "it asks for no access";
  EXPECT_EQ(window().width(), 560);
  EXPECT_EQ(window().minimumSize(), window().maximumSize()) << "not resizable";
  testing::keepArtefact(window().grab().toImage(), QStringLiteral("onboarding"));

  QTest::mouseClick(&button(), Qt::LeftButton);
  // The click alone finishes nothing. Until the listing returns, the notice is shown, the button
  // is disabled against a second press, and neither the callback nor the flag has been touched.
  EXPECT_TRUE(asking());
  EXPECT_FALSE(button().isEnabled());
  EXPECT_EQ(finishes, 0);
  EXPECT_EQ(flag(), std::nullopt);

  clock.runUntilIdle();  // the folders are listed
  EXPECT_EQ(finishes, 1);
  EXPECT_EQ(flag(), true);
  // Counts writes and not just the value, so storing the same flag twice would fail.
  EXPECT_EQ(store.writes(), 1);
  EXPECT_TRUE(OnboardingController::done(store));
  EXPECT_FALSE(window().isVisible());
  EXPECT_FALSE(asking());
}

TEST_F(OnboardingTest, UsersCloseFinishesOnce) {
  show();
  // Closing without pressing the button counts as finished too, and at once, with no listing to
  // wait for.
  window().close();
  EXPECT_EQ(finishes, 1);
  EXPECT_EQ(flag(), true);
  show();  // finished: nothing more to show
  EXPECT_FALSE(window().isVisible());
  window().close();
  EXPECT_EQ(finishes, 1);
  EXPECT_EQ(store.writes(), 1);
}

TEST_F(OnboardingTest, CloseWhileReadingTheFoldersFinishesOnlyOnce) {
  show();
  QTest::mouseClick(&button(), Qt::LeftButton);
  // The close finishes while the listing is still queued. When the clock runs, the late result
  // must find the work done and leave both counts at 1.
  window().close();
  EXPECT_EQ(finishes, 1);
  clock.runUntilIdle();
  EXPECT_EQ(finishes, 1);
  EXPECT_EQ(store.writes(), 1);
  EXPECT_FALSE(window().isVisible());
}

TEST_F(OnboardingTest, CloseAfterTheShutDownNoticeLeavesItForTheNextStart) {
  // Run once with the window untouched and once with a listing under way, since either could
  // finish by a different path.
  for (const bool pressed : {false, true}) {
    testing::FakeDefaultsStore fresh;
    OnboardingController quitting(fresh, main, pool);
    int calls = 0;
    quitting.show(reach, [&calls] { ++calls; });
    if (pressed) QTest::mouseClick(quitting.window()->findChild<QPushButton*>(QStringLiteral("getStarted")), Qt::LeftButton);
    // Has to come before close(): it tells the controller that the close which follows is the
    // application quitting and not the user's decision. Without a stored flag, a second controller
    // on the same store shows the window again.
    quitting.shutDown();
    quitting.window()->close();
    clock.runUntilIdle();
    EXPECT_EQ(calls, 0) << pressed;
    EXPECT_FALSE(quitting.finished()) << pressed;
    EXPECT_EQ(fresh.writes(), 0) << pressed;

    ASSERT_FALSE(OnboardingController::done(fresh));
    OnboardingController next(fresh, main, pool);
    next.show(reach, [] {});
    EXPECT_TRUE(next.window()->isVisible()) << pressed;
  }
}

TEST_F(OnboardingTest, ReturnAndEnterPressTheMainButtonEscapeDoesNothing) {
  // Return is the key of the main block, Enter the one on the number pad; Qt reports them
  // separately.
  for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
    testing::FakeDefaultsStore fresh;
    OnboardingController onboarding(fresh, main, pool);
    onboarding.show(reach, [] {});
    QWidget* shown = onboarding.window();
    // Waits for the window to become active before any key is sent to it.
    ASSERT_TRUE(QTest::qWaitForWindowActive(shown));
    auto* start = shown->findChild<QPushButton*>(QStringLiteral("getStarted"));

    // Escape closes an ordinary dialog. Here it must neither close the window nor press the
    // button, and it is tried first because the other key disables the button.
    QTest::keyClick(shown, Qt::Key_Escape);
    EXPECT_TRUE(shown->isVisible()) << key;
    EXPECT_TRUE(start->isEnabled()) << key;

    QTest::keyClick(shown, key);
    EXPECT_FALSE(start->isEnabled()) << key;
    clock.runUntilIdle();
    EXPECT_TRUE(onboarding.finished()) << key;
    EXPECT_FALSE(shown->isVisible()) << key;
  }
}

// The one action of the window looks it: the default button, larger than a
// plain one and filled with the brand's accent (a plain button is grey), in
// light and dark appearances.
TEST_F(OnboardingTest, TheMainButtonIsTheDefaultAndProminent) {
  show();
  QPushButton& start = button();
  EXPECT_TRUE(start.isDefault());
  // The same words on an untouched button, so a difference in size comes from the styling and not
  // from the text. It is not laid out in a window, hence its size hint is compared.
  const QPushButton plain(start.text());
  EXPECT_GT(start.height(), plain.sizeHint().height());
  EXPECT_GT(start.width(), plain.sizeHint().width());

  for (const Appearance appearance : {Appearance::kLight, Appearance::kDark}) {
    // Only the window's background and text colours are changed; the button has to work out from
    // them which appearance it is in.
    QPalette palette = window().palette();
    const bool dark = appearance == Appearance::kDark;
    palette.setColor(QPalette::Window, dark ? QColor(0x20, 0x20, 0x20) : QColor(0xF0, 0xF0, 0xF0));
    palette.setColor(QPalette::WindowText, dark ? Qt::white : Qt::black);
    window().setPalette(palette);
    const QImage image = start.grab().toImage();
    // Left of the text, inside the frame.
    const QColor fill = image.pixelColor(6, image.height() / 2);
    const QColor accent = Brand::accent.resolve(appearance);
    // Compares the hue, not the exact colour, which leaves room for shading. Hue runs from 0 to 1,
    // so 0.03 is about 11 degrees of the colour circle. A grey has no hue and a saturation of 0,
    // and would fail both checks.
    EXPECT_NEAR(fill.hueF(), accent.hueF(), 0.03) << fill.name().toStdString();
    EXPECT_GT(fill.saturationF(), 0.25) << fill.name().toStdString();
    testing::keepArtefact(image, dark ? QStringLiteral("onboarding_button_dark") : QStringLiteral("onboarding_button"));
  }
}

TEST_F(OnboardingTest, MinimisingIsNotClosingAndShowingAgainBringsItBack) {
  show();
  QWidget* first = &window();
  first->showMinimized();
  EXPECT_FALSE(controller->finished());
  // Adds 10 where the first callback adds 1, so the total tells which ran: 10 for the second
  // alone, 1 for the first alone, 11 for both.
  controller->show(reach, [this] { finishes += 10; });
  EXPECT_EQ(&window(), first);
  EXPECT_TRUE(first->isVisible());
  EXPECT_FALSE(first->isMinimized());
  EXPECT_FALSE(controller->finished());
  first->close();
  EXPECT_EQ(finishes, 10) << "the callback given last runs";
}

// The window says the shortcut as it stands, also when that changes while
// it is open, and names the tray only where there is one. An unavailable
// shortcut's title says what to do once: the detail does not say it again.
TEST_F(OnboardingTest, TheKeyboardStepSaysTheShortcutAsItIsNow) {
  struct Case {
    Reach reach;
    const char* title;
    const char* detail;
  };
  // The title depends on the shortcut and its state, and the detail mostly on the tray. A taken
  // shortcut without a tray leaves nothing to add, so its detail is empty.
  const Case cases[] = {
      {{"Ctrl+Alt+Space", ShortcutState::kRegistered, true}, "Open it with Ctrl+Alt+Space",
       "You can change the shortcut in Settings. The tray icon opens it too."},
      {{"Ctrl+Alt+Space", ShortcutState::kRegistered, false}, "Open it with Ctrl+Alt+Space",
       "You can change the shortcut in Settings."},
      {{"Alt+Space", ShortcutState::kTaken, false},
       "Open it with Alt+Space — unavailable: another application holds it. Choose a shortcut in Settings.", ""},
      {{"Alt+Space", ShortcutState::kTaken, true},
       "Open it with Alt+Space — unavailable: another application holds it. Choose a shortcut in Settings.",
       "The tray icon opens it too."},
      {{"Ctrl+Alt+Space", ShortcutState::kNoGlobalKeys, true},
       "Open it with Ctrl+Alt+Space — unavailable: this desktop gives no application a shortcut of its own. Bind "
       "one to Ferrow in the desktop's keyboard settings.",
       "The tray icon opens it too."},
  };
  show();
  // Looked up once and kept: the new texts must go into these same labels, not into a rebuilt
  // window.
  auto* title = window().findChild<QLabel*>(QStringLiteral("keyboardTitle"));
  auto* detail = window().findChild<QLabel*>(QStringLiteral("keyboardDetail"));
  for (const Case& c : cases) {
    reach.set(c.reach);
    EXPECT_EQ(title->text(), QString::fromUtf8(c.title));
    EXPECT_EQ(detail->text(), QString::fromUtf8(c.detail));
    // An empty detail is hidden altogether, so that it takes up no room in the layout.
    EXPECT_EQ(detail->isHidden(), detail->text().isEmpty());
    // Still of fixed size, and tall enough for the longer text.
    EXPECT_EQ(window().minimumSize(), window().maximumSize());
    // The width stays at 560, so longer text wraps onto more lines and the fixed height has to be
    // worked out again after each change.
    EXPECT_GE(window().height(), window().heightForWidth(560));
    if (c.reach.state == ShortcutState::kTaken) {
      testing::keepArtefact(window().grab().toImage(), QStringLiteral("onboarding-shortcut-unavailable"));
    }
  }
}

TEST_F(OnboardingTest, AListingThatReturnsAfterTheControllerIsGoneDoesNothing) {
  show();
  QTest::mouseClick(&button(), Qt::LeftButton);
  // Destroys the controller with its listing still queued. The result that arrives afterwards must
  // not reach it, and going away is not finishing: no callback, nothing written.
  controller.reset();
  clock.runUntilIdle();
  EXPECT_EQ(finishes, 0);
  EXPECT_EQ(store.writes(), 0);
}

}  // namespace
}  // namespace ferrow::app
