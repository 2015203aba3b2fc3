/*
 * Builds the settings page once, in the constructor, and afterwards redraws parts of it when
 * something it follows changes. Clicks go out to the services, and what is shown comes back from
 * them: through settings signals, through subscriptions, or by asking again after the change. One
 * Reach value feeds both the notes about the shortcut and the tray switch, each with its own
 * subscription. The helpers that draw a state write to widgets held as members, so each section
 * makes those before it shows the first state.
 */
#include "app/settings/general_tab.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "app/platform/keyboard_settings.h"
#include "app/platform/login_item.h"
#include "app/settings/bindings.h"
#include "app/settings/form.h"
#include "app/settings/hot_key_recorder.h"
#include "app/shell/app_settings.h"
#include "app/shell/app_updater.h"
#include "app/shell/brand.h"
#include "app/shell/error_line.h"
#include "app/shell/finder_key.h"
#include "app/shell/hot_key_config.h"
#include "app/shell/localized.h"

namespace ferrow::app {

GeneralTab::GeneralTab(Services services, QWidget* parent) : QWidget(parent), services_(std::move(services)) {
  auto* page = new FormPage(this);
  addShortcutSection(*page);

  const QString find = FinderKey::kFind.displayString();
  auto* finder = page->addSection(localized("%1 in the file manager").arg(find));
  // Made directly and not with makeSwitch, which takes an English text: this label already has the
  // key's name filled in.
  auto* finderFind =
      new QCheckBox(localized("Use %1 to open Ferrow while the file manager is in front").arg(find), page->content());
  finderFind->setObjectName("finderFind");
  bindSwitch(*finderFind, services_.settings, &AppSettings::finderFind, &AppSettings::setFinderFind,
             &AppSettings::finderFindChanged);
  finder->addWidget(finderFind);
  finder->addWidget(makeCaption(localized("%1 keeps its normal Find in every other app.").arg(find), page->content()));

  addUpdatesSection(*page);
  addStartupSection(*page);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(page);
}

// The recorder and the hint are made before the first showShortcutState, which writes to both.
// Without a `reach` the hint stays hidden and the recorder is never marked unavailable.
void GeneralTab::addShortcutSection(FormPage& page) {
  auto* rows = page.addSection("Keyboard shortcut");
  recorder_ = new HotKeyRecorder(services_.settings, services_.grabber, services_.beep, page.content());
  rows->addWidget(recorder_);
  shortcutHint_ = makeCaption(QString(), page.content());
  shortcutHint_->setObjectName("shortcutHint");
  shortcutHint_->setVisible(false);
  rows->addWidget(shortcutHint_);
  if (services_.reach) {
    showShortcutState(services_.reach->get());
    shortcutState_ = services_.reach->observe([this](const Reach& now) { showShortcutState(now); });
  }
  // Said only of Super+Space, which desktops keep for themselves.
  auto* superSpace = makeCaption(
      localized("%1 works only after you free it in your desktop's keyboard shortcut settings.")
          .arg(kSuperSpace.displayString()),
      page.content());
  superSpace->setObjectName("superSpaceHint");
  const auto followShortcut = [this, superSpace] {
    // Other bits in the stored mask are dropped before the comparison, so an extra flag there does
    // not keep the note from showing.
    constexpr uint32_t kHeld = kControlKeyMask | kAltKeyMask | kShiftKeyMask | kSuperKeyMask;
    const HotKeyConfig chosen{services_.settings.hotKeyCode(), services_.settings.hotKeyModifiers() & kHeld};
    superSpace->setVisible(chosen == kSuperSpace);
  };
  followShortcut();
  // Key and modifiers are two settings with a signal each, so both are followed. Between two
  // writes the note is judged by the new key with the old modifiers, and the second signal settles
  // it. The label is the context, so the connections end with it.
  connect(&services_.settings, &AppSettings::hotKeyCodeChanged, superSpace, followShortcut);
  connect(&services_.settings, &AppSettings::hotKeyModifiersChanged, superSpace, followShortcut);
  rows->addWidget(superSpace);
  auto* open = makeButton("Open Keyboard Settings", page.content());
  open->setObjectName("openKeyboardSettings");
  open->setVisible(services_.keyboard.available());
  connect(open, &QPushButton::clicked, this, [this] { services_.keyboard.open(); });
  rows->addWidget(open, 0, Qt::AlignLeft);
}

// The two failing states differ only in the hint's text. Registered is the one state that empties
// and hides it, so a hint left by an earlier state goes away once the shortcut works.
void GeneralTab::showShortcutState(const Reach& reach) {
  recorder_->showUnavailable(reach.state != ShortcutState::kRegistered);
  switch (reach.state) {
    case ShortcutState::kRegistered:
      shortcutHint_->clear();
      break;
    case ShortcutState::kTaken:
      shortcutHint_->setText(localized("Another application holds this shortcut, so it does not open Ferrow. Choose "
                                       "another: click the shortcut and press the new keys."));
      break;
    case ShortcutState::kNoGlobalKeys:
      shortcutHint_->setText(localized("This desktop gives no application a shortcut of its own. Bind one to Ferrow "
                                       "in the desktop's keyboard settings."));
      break;
  }
  shortcutHint_->setVisible(reach.state != ShortcutState::kRegistered);
}

void GeneralTab::addUpdatesSection(FormPage& page) {
  auto* rows = page.addSection("Updates");
  auto* automatic = makeSwitch("Check for updates automatically", page.content());
  automatic->setObjectName("automaticChecks");
  // The lambdas below capture this reference and run after the function has returned. That holds
  // because it names the updater itself, which outlives the tab, and not a local copy.
  AppUpdater& updater = services_.updater;
  if (updater.controller()) {
    automatic->setChecked(updater.automaticChecks());
    // `clicked` comes from the user's action and not from setChecked, so a value drawn by the
    // observer below is not written back to the updater.
    connect(automatic, &QCheckBox::clicked, this, [&updater](bool on) { updater.setAutomaticChecks(on); });
    automaticChecks_ = updater.observeAutomaticChecks([automatic](const bool& on) {
      const QSignalBlocker blocker(automatic);
      automatic->setChecked(on);
    });
  } else {
    // Nothing checks without an update framework: a switch shown on would say otherwise.
    automatic->setChecked(false);
    automatic->setEnabled(false);
  }
  rows->addWidget(automatic);

  auto* checkNow = makeButton("Check for Updates Now", page.content());
  checkNow->setObjectName("checkForUpdates");
  checkNow->setEnabled(updater.controller() != nullptr);
  connect(checkNow, &QPushButton::clicked, this, [&updater] {
    // Looked up again at each click; without a controller by then, the click does nothing.
    if (auto* controller = updater.controller()) controller->checkForUpdates();
  });
  auto* row = new QHBoxLayout;
  row->addWidget(checkNow);
  row->addStretch(1);
  rows->addLayout(row);
  auto* caption = makeCaption(
      updater.controller()
          ? localized("It sends nothing about you or your files. An update is offered to you, never installed "
                      "without your say-so, and is accepted only if it carries Ferrow's signature.")
          : localized("This build of Ferrow has no update server: it never checks for updates and sends nothing. "
                      "Your system's package manager updates it."),
      page.content());
  caption->setObjectName("updatesCaption");
  rows->addWidget(caption);
}

void GeneralTab::addStartupSection(FormPage& page) {
  auto* rows = page.addSection("Startup");
  launchAtLogin_ = makeSwitch("Launch at login", page.content());
  launchAtLogin_->setObjectName("launchAtLogin");
  launchAtLogin_->setChecked(services_.loginItem.enabled());
  connect(launchAtLogin_, &QCheckBox::clicked, this, &GeneralTab::changeLaunchAtLogin);
  loginError_ = new ErrorLine({}, page.content());
  loginError_->setObjectName("loginError");
  loginError_->setFont(Brand::captionFont(loginError_->font()));
  loginError_->setVisible(false);
  rows->addWidget(launchAtLogin_);
  rows->addWidget(loginError_);

  keepInTray_ = makeSwitch("Keep Ferrow in the system tray after Quit", page.content());
  keepInTray_->setObjectName("keepInMenuBar");
  bindSwitch(*keepInTray_, services_.settings, &AppSettings::keepInMenuBar, &AppSettings::setKeepInMenuBar,
             &AppSettings::keepInMenuBarChanged);
  // After the binding: while disabled the switch stays off whatever is written.
  connect(&services_.settings, &AppSettings::keepInMenuBarChanged, this,
          [this] { showTray(keepInTray_->isEnabled()); });
  rows->addWidget(keepInTray_);
  keepCaption_ = makeCaption({}, page.content());
  keepCaption_->setObjectName("keepInMenuBarCaption");
  rows->addWidget(keepCaption_);
  // The switch and its caption exist by now, as showTray needs. It also gives the caption its
  // first text, so both branches call it.
  if (services_.reach) {
    showTray(services_.reach->get().tray);
    trayState_ = services_.reach->observe([this](const Reach& now) { showTray(now.tray); });
  } else {
    showTray(true);
  }
}

// The switch shows the setting only while there is a tray. With the setting on and no tray it is
// disabled and off; when a tray comes, the setting is read again and the switch goes back on.
void GeneralTab::showTray(bool tray) {
  keepInTray_->setEnabled(tray);
  {
    // Turning the switch off for want of a tray is not the user's choice: with its signals
    // blocked, no listener can take it for one and store it.
    const QSignalBlocker blocker(keepInTray_);
    keepInTray_->setChecked(tray && services_.settings.keepInMenuBar());
  }
  keepCaption_->setText(tray ? localized("Quit hides Ferrow, and the shortcut keeps working. Use Quit Ferrow "
                                         "Completely in the system tray to end it.")
                             : localized("This desktop has no system tray, so Quit ends Ferrow here."));
}

// Tries the change, then reads the state back. When turning it on fails, the click has already
// checked the box; if enabled() still says false, the box goes back to off with the reason under
// it. A success empties and hides the line of an earlier failure.
void GeneralTab::changeLaunchAtLogin(bool on) {
  const auto error = services_.loginItem.setEnabled(on);
  loginError_->setText(error.value_or(QString()));
  loginError_->setVisible(error.has_value());
  const QSignalBlocker blocker(launchAtLogin_);
  launchAtLogin_->setChecked(services_.loginItem.enabled());
}

}  // namespace ferrow::app
