/*
 * Runs a GeneralTab on fakes and checks that its switches, captions and error lines agree with the
 * state behind them. A test changes a fake, the settings or the published Reach, or clicks a
 * widget found by its object name, and then reads the widgets back. No event loop runs in between,
 * so the tab has to update within the call that changes the state. Where cases must not affect
 * each other each gets a fresh ShownGeneralTab; where the tab has to follow a series of changes,
 * one instance lives through them all.
 */
#include "app/settings/general_tab.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>

#include "app/shell/app_updater.h"
#include "app/shell/error_line.h"
#include "app/shell/hot_key_config.h"
#include "app/tests/settings/settings_fixture.h"
#include "app/tests/support/fake_keyboard_settings.h"
#include "app/tests/support/fake_login_item.h"
#include "app/tests/support/fake_update_controller.h"

namespace ferrow::app {
namespace {

// The tab is declared last, so it is destroyed first, while the `reach` it was given by pointer
// and the fakes still exist.
struct ShownGeneralTab {
  explicit ShownGeneralTab(bool loggedIn = false, bool keyboardSettings = true, bool updateFramework = false)
      : updater({.publicKey = updateFramework ? "key" : "",
                 .underTestRun = false,
                 .factory = [this] {
                   auto made = std::make_unique<testing::FakeUpdateController>();
                   // Ownership leaves with the return, so the raw pointer has to be taken before
                   // it.
                   framework = made.get();
                   return made;
                 }}),
        keyboard(keyboardSettings) {
    // Set before the tab is built, so that the box starts from this state rather than from a later
    // change.
    login.setState(loggedIn);
    tab = std::make_unique<GeneralTab>(
        GeneralTab::Services{fixture.settings, updater, login, keyboard, nullptr, {}, &reach});
  }
  // findChild gives null for a name that no such widget carries, so the names used here must match
  // the object names set in the tab.
  QCheckBox* box(const char* name) const { return tab->findChild<QCheckBox*>(name); }
  QPushButton* button(const char* name) const { return tab->findChild<QPushButton*>(name); }
  // The error line's text while it is shown; empty while hidden.
  QString loginError() const {
    auto* line = tab->findChild<ErrorLine*>("loginError");
    // isHidden() looks at the line's own state. isVisible() would be false either way, since
    // nothing here shows the tab.
    return line->isHidden() ? QString() : line->text();
  }

  testing::SettingsFixture fixture;
  // Starts with a registered shortcut and no tray (the last field); tests that need a tray publish
  // one with set().
  Published<Reach> reach{Reach{"Ctrl+Alt+Space", ShortcutState::kRegistered, false}};
  // Declared before `updater` because members are initialised in this order: after it, the null
  // initialiser would wipe out a pointer the factory stored while `updater` was being constructed.
  testing::FakeUpdateController* framework = nullptr;  // owned by `updater`
  AppUpdater updater;
  testing::FakeLoginItem login;
  testing::FakeKeyboardSettings keyboard;
  std::unique_ptr<GeneralTab> tab;
};

TEST(GeneralTabTest, LaunchAtLoginShowsWhatTheDesktopReports) {
  struct Case {
    const char* name;
    bool before;
    // The text the fake refuses the change with; none lets the change through.
    std::optional<QString> failWith;
    // The change raises no error but is not in effect yet, so the box must go back to off with no
    // error line.
    bool needsApproval;
    bool shown;  // after the click
    QString error;
  };
  // The box ends on the state reported after the request, not on what the click did to it. In "on,
  // refused" the click ticks it, the request fails, and it returns to off with the error shown.
  const Case cases[] = {
      {"on", false, std::nullopt, false, true, ""},
      {"on, refused", false, "…/autostart/ferrow.desktop: Permission denied", false, false,
       "…/autostart/ferrow.desktop: Permission denied"},
      {"on, awaiting approval", false, std::nullopt, true, false, ""},
      {"off", true, std::nullopt, false, false, ""},
      {"off, refused", true, "Read-only file system", false, true, "Read-only file system"},
  };
  for (const auto& c : cases) {
    ShownGeneralTab t(c.before);
    EXPECT_EQ(t.box("launchAtLogin")->isChecked(), c.before) << c.name;
    t.login.failWith = c.failWith;
    t.login.needsApproval = c.needsApproval;
    t.box("launchAtLogin")->click();
    // Setting the box back after a refusal must not count as a second request.
    EXPECT_EQ(t.login.changes, 1) << c.name;
    EXPECT_EQ(t.box("launchAtLogin")->isChecked(), c.shown) << c.name;
    EXPECT_EQ(t.loginError(), c.error) << c.name;
  }
}

// Beside the shortcut, as it stands now: the tab follows the registration
// while it is open.
TEST(GeneralTabTest, AnUnavailableShortcutIsSaidBesideItWithWhatToDo) {
  struct Case {
    ShortcutState state;
    const char* hint;  // none: nothing shown
  };
  // The registered state comes last, so the hint and the "unavailable" line shown for the two
  // before it have to disappear again.
  const Case cases[] = {
      {ShortcutState::kTaken,
       "Another application holds this shortcut, so it does not open Ferrow. Choose another: click the shortcut and "
       "press the new keys."},
      {ShortcutState::kNoGlobalKeys,
       "This desktop gives no application a shortcut of its own. Bind one to Ferrow in the desktop's keyboard "
       "settings."},
      {ShortcutState::kRegistered, nullptr},
  };
  ShownGeneralTab t;
  auto* unavailable = t.tab->findChild<ErrorLine*>("shortcutUnavailable");
  auto* hint = t.tab->findChild<QLabel*>("shortcutHint");
  EXPECT_TRUE(unavailable->isHidden());
  EXPECT_TRUE(hint->isHidden());
  for (const Case& c : cases) {
    t.reach.set({"Alt+Space", c.state, false});
    EXPECT_EQ(unavailable->isHidden(), c.hint == nullptr);
    // Only the line's visibility changes: its text is the same even in the registered case, where
    // it is hidden.
    EXPECT_EQ(unavailable->text(), "unavailable");
    EXPECT_EQ(hint->isHidden(), c.hint == nullptr);
    if (c.hint) {
      EXPECT_EQ(hint->text(), QString::fromUtf8(c.hint));
    }
  }
}

// Only Super+Space needs freeing in the desktop's settings: the caption that
// says so follows the shortcut chosen.
TEST(GeneralTabTest, TheSuperSpaceCaptionShowsOnlyForSuperSpace) {
  struct Case {
    const char* what;
    uint32_t code, modifiers;
    bool shown;
  };
  // Both halves of the pair matter: Ctrl+Alt+Space has the right key only, Super+A the right
  // modifier only. The Caps Lock bit 0x400 is ignored, so kSuperKeyMask | 0x400 still counts as
  // Super alone, while an added Shift makes another shortcut.
  const Case cases[] = {
      {"Ctrl+Alt+Space", 49, kControlKeyMask | kAltKeyMask, false},
      {"Super+Space", 49, kSuperKeyMask, true},
      {"Super+Space with Caps Lock's bit", 49, kSuperKeyMask | 0x400, true},
      {"Shift+Super+Space", 49, kShiftKeyMask | kSuperKeyMask, false},
      {"Super+A", 0, kSuperKeyMask, false},
  };
  ShownGeneralTab t;
  auto* caption = t.tab->findChild<QLabel*>("superSpaceHint");
  ASSERT_NE(caption, nullptr);
  EXPECT_TRUE(caption->isHidden()) << "the default shortcut is Ctrl+Alt+Space";
  for (const Case& c : cases) {
    // Key and modifiers are separate settings, so the tab passes through a mixed pair between the
    // two writes; only the state after both is checked.
    t.fixture.settings.setHotKeyCode(c.code);
    t.fixture.settings.setHotKeyModifiers(c.modifiers);
    EXPECT_EQ(!caption->isHidden(), c.shown) << c.what;
  }
}

TEST(GeneralTabTest, ASuccessfulChangeRemovesTheErrorLine) {
  ShownGeneralTab t;
  t.login.failWith = "Permission denied";
  t.box("launchAtLogin")->click();
  EXPECT_EQ(t.loginError(), "Permission denied");
  t.login.failWith.reset();
  // The refused click left the box off, so this one asks for "on" again and now succeeds.
  t.box("launchAtLogin")->click();
  EXPECT_EQ(t.loginError(), "");
  EXPECT_TRUE(t.box("launchAtLogin")->isChecked());
}

TEST(GeneralTabTest, SwitchesAndButtons) {
  ShownGeneralTab t;
  // Without a tray the keepInMenuBar box is disabled, and click() on a disabled button does
  // nothing.
  t.reach.set({"Ctrl+Alt+Space", ShortcutState::kRegistered, true});  // a tray to keep Ferrow in
  t.fixture.settings.setFinderFind(true);
  t.fixture.settings.setKeepInMenuBar(false);
  EXPECT_TRUE(t.box("finderFind")->isChecked());
  EXPECT_FALSE(t.box("keepInMenuBar")->isChecked());
  // One write for each of the two setters above. Updating a box from its setting must not store
  // the value again.
  EXPECT_EQ(t.fixture.writes(), 2);  // nothing written back

  t.box("keepInMenuBar")->click();
  EXPECT_TRUE(t.fixture.settings.keepInMenuBar());
  t.button("openKeyboardSettings")->click();
  EXPECT_EQ(t.keyboard.opened, 1);
  ShownGeneralTab none(false, false);
  EXPECT_TRUE(none.button("openKeyboardSettings")->isHidden());
}

// Without a tray Quit ends Ferrow whatever the setting: the switch must not
// say otherwise. The setting is kept for a tray that comes.
TEST(GeneralTabTest, TheTraySwitchAndItsCaptionFollowWhetherATrayExists) {
  ShownGeneralTab t;  // no tray
  QCheckBox* keep = t.box("keepInMenuBar");
  auto* caption = t.tab->findChild<QLabel*>("keepInMenuBarCaption");
  ASSERT_NE(caption, nullptr);
  const QString hides =
      "Quit hides Ferrow, and the shortcut keeps working. Use Quit Ferrow Completely in the system tray to end it.";
  const QString ends = "This desktop has no system tray, so Quit ends Ferrow here.";
  // Goes to a tray and back, so both directions are checked. The setting stays on throughout,
  // which is why the box is ticked exactly when there is a tray.
  for (const bool tray : {false, true, false}) {
    SCOPED_TRACE(tray);
    t.reach.set({"Ctrl+Alt+Space", ShortcutState::kRegistered, tray});
    EXPECT_EQ(keep->isEnabled(), tray);
    EXPECT_EQ(keep->isChecked(), tray);
    EXPECT_EQ(caption->text(), tray ? hides : ends);
  }
  // Unticking the box for want of a tray must not be stored as the user's choice.
  EXPECT_TRUE(t.fixture.settings.keepInMenuBar());
  t.fixture.settings.setKeepInMenuBar(true);  // written elsewhere while there is no tray
  EXPECT_FALSE(keep->isChecked());
}

// This build has no update framework: nothing is checked, and neither the
// switch nor the caption may say otherwise.
TEST(GeneralTabTest, TheUpdateControlsWorkOnlyWithAnUpdateFramework) {
  ShownGeneralTab none;
  const QString said = none.tab->findChild<QLabel*>("updatesCaption")->text();
  EXPECT_TRUE(said.contains("never checks for updates")) << said.toStdString();
  EXPECT_FALSE(said.contains("An update is offered")) << said.toStdString();
  EXPECT_FALSE(none.box("automaticChecks")->isChecked());
  EXPECT_FALSE(none.box("automaticChecks")->isEnabled());
  EXPECT_FALSE(none.button("checkForUpdates")->isEnabled());
  // A request to the updater must not tick the box when there is no framework to carry it out.
  none.updater.setAutomaticChecks(true);
  EXPECT_FALSE(none.box("automaticChecks")->isChecked());

  ShownGeneralTab framework(false, true, true);
  // Stops the test here if the factory was not used, since the pointer is dereferenced below.
  ASSERT_NE(framework.framework, nullptr);
  EXPECT_TRUE(framework.box("automaticChecks")->isChecked());
  framework.box("automaticChecks")->click();
  EXPECT_FALSE(framework.framework->automaticallyChecksForUpdates());
  // Changed through the updater this time, not the box, which has to follow.
  framework.updater.setAutomaticChecks(true);
  EXPECT_TRUE(framework.box("automaticChecks")->isChecked());
  framework.button("checkForUpdates")->click();
  EXPECT_EQ(framework.framework->checks, 1);
  EXPECT_FALSE(framework.tab->findChild<QLabel*>("updatesCaption")->text().contains("never checks"));
}

}  // namespace
}  // namespace ferrow::app
