/*
 * Builds the settings window on the first show() and keeps its current tab in step with
 * SettingsNav. show() stores the requested tab, builds the window if there is none, then sizes,
 * places and raises it. build() makes the pages from the borrowed services and links both
 * directions: a tab the user picks goes to setTab(), and a navigation change moves the tab widget.
 * Tabs are matched by position, so SettingsNav::tabs(), kTabItems and the page array must keep the
 * same order.
 */
#include "app/settings/settings_window.h"

#include <QApplication>
#include <QLayout>
#include <QMenuBar>
#include <QSignalBlocker>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include "app/launcher/launcher_symbols.h"
#include "app/platform/keyboard_settings.h"
#include "app/platform/login_item.h"
#include "app/settings/general_tab.h"
#include "app/settings/named_tab_bar.h"
#include "app/settings/performance_tab.h"
#include "app/settings/privacy_tab.h"
#include "app/settings/settings_nav.h"
#include "app/settings/settings_workers.h"
#include "app/settings/spotlight_control.h"
#include "app/settings/spotlight_tab.h"
#include "app/settings/spotlight_tab_model.h"
#include "app/shell/app_settings.h"
#include "app/shell/app_updater.h"
#include "app/shell/brand_header.h"
#include "app/shell/folder_access.h"
#include "app/shell/localized.h"
#include "app/windows/window_placement.h"

namespace ferrow::app {

namespace {

constexpr QSize kWindowSize(600, 620);

// `title` is the untranslated text; build() passes it through localized() when it adds the tab.
struct TabItem {
  const char* title;
  Symbol icon;
};

// In the order of SettingsNav::tabs().
constexpr TabItem kTabItems[] = {{"General", Symbol::kGeneral},
                                 {"Locations", Symbol::kLocations},
                                 {"Performance", Symbol::kPerformance},
                                 {"Desktop Indexer", Symbol::kDesktopIndexer},
                                 {"Privacy", Symbol::kPrivacy}};

}  // namespace

// The login item and keyboard settings are function statics, so the pointers to them stay valid
// after the return and a second call hands out the same two objects.
SettingsServices SettingsServices::forApplication(KeyGrabber* grabber, const Published<Reach>* reach,
                                                  WindowSystem* windows, Commands* commands) {
  static AutostartLoginItem loginItem;
  static DesktopKeyboardSettings keyboard;
  return {.settings = &AppSettings::shared(),
          .updater = &AppUpdater::shared(),
          .loginItem = &loginItem,
          .keyboard = &keyboard,
          .spotlight = &SpotlightControl::shared(),
          .workers = &settingsWorkers(),
          .main = &settingsMainThread(),
          .grabber = grabber,
          .confirm = confirmInAlert,
          .chooseFolder = chooseFolderInDialog,
          .cloudDrive = [] { return ICloudDrive::pathIfPresent(); },
          .beep = [] { QApplication::beep(); },
          .reach = reach,
          .windows = windows,
          .commands = commands};
}

SettingsWindowController::SettingsWindowController(SettingsServices services)
    : SettingsWindowController(std::move(services), SettingsNav::shared()) {}

SettingsWindowController::SettingsWindowController(SettingsServices services, SettingsNav& nav)
    : services_(std::move(services)), nav_(nav) {}

// The observer uses tabs_, which the window owns, so it is dropped first: no navigation change can
// then reach a destroyed widget.
SettingsWindowController::~SettingsWindowController() {
  navObserved_.reset();
  window_.reset();  // its tabs first, then the model they show
}

void SettingsWindowController::show(IndexMaintenance& indexer, std::optional<QString> tab) {
  if (tab) nav_.setTab(*tab);  // before the window exists: it opens on that tab
  // Read before build() sets window_, because the placement below still needs to know whether this
  // is the first time.
  const bool first = !window_;
  if (first) build(indexer);
  // The pages scroll when the screen takes less; the menu bar comes on top.
  QSize wanted = kWindowSize;
  // A menu bar 30 pixels high makes the wanted size 600 by 650, so the pages keep their full 620;
  // without one it stays 600 by 620.
  if (QLayout* layout = window_->layout(); layout && layout->menuBar()) {
    wanted.rheight() += layout->menuBar()->sizeHint().height();
  }
  placeOnScreen(*window_, services_.windows, first ? Placement::kCentred : Placement::kKept, wanted);
  bringToFront(*window_);
}

void SettingsWindowController::build(IndexMaintenance& indexer) {
  const SettingsServices& s = services_;
  // CustomizeWindowHint turns off the default title bar hints, leaving just those listed: there is
  // no maximize button, which suits the fixed size. The window has no parent, so window_ alone
  // owns it.
  window_ = std::make_unique<QWidget>(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                                   Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint);
  window_->setObjectName("settingsWindow");
  window_->setWindowTitle(localized("%1 Settings").arg(QStringLiteral("Ferrow")));
  window_->setFixedSize(kWindowSize);

  // Made in the order they are shown, which is the order a screen reader
  // reads them in.
  auto* header = new BrandHeader(QStringLiteral("Ferrow Settings"), std::nullopt, window_.get());
  spotlightModel_ = std::make_unique<SpotlightTabModel>(*s.spotlight, *s.workers, *s.main);
  tabs_ = new NamedTabWidget(window_.get());
  // lower() moves the bar to the front of the tab widget's children, so a screen reader meets it
  // before the pages.
  tabs_->tabBar()->lower();  // the tab widget makes its pages before its tabs
  // Unnamed, a screen reader names the list after its current tab.
  tabs_->tabBar()->setAccessibleName(localized("Settings sections"));
  // Position decides identity: entry i gets the i-th identifier, icon and title, so swapping two
  // pages here alone would show each under the other's title.
  QWidget* pages[] = {
      new GeneralTab({*s.settings, *s.updater, *s.loginItem, *s.keyboard, s.grabber, s.beep, s.reach}),
      new LocationsTab(*s.settings, s.chooseFolder, s.cloudDrive),
      new PerformanceTab(*s.settings),
      new SpotlightTab(*spotlightModel_, *s.settings, *s.keyboard, s.confirm),
      new PrivacyTab(indexer, *s.updater, s.confirm),
  };
  for (size_t i = 0; i < std::size(pages); ++i) {
    pages[i]->setObjectName(SettingsNav::tabs()[static_cast<int>(i)]);
    tabs_->addTab(pages[i], themedSymbol(kTabItems[i].icon, window_->palette()),
                  localized(kTabItems[i].title));  // takes them
  }
  // Done before the signal is connected, so opening on the stored tab does not write it back. The
  // lookup finds a match because setTab() admits listed identifiers only; "spotlight" gives index
  // 3.
  tabs_->setCurrentIndex(static_cast<int>(SettingsNav::tabs().indexOf(nav_.tab())));

  auto* layout = new QVBoxLayout(window_.get());
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  addMenuBar(*layout, *window_, s.commands);
  layout->addWidget(header);
  layout->addWidget(tabs_, 1);

  // An index of -1, meaning no current tab, yields an empty string from value(), which setTab()
  // ignores.
  QObject::connect(tabs_, &QTabWidget::currentChanged, tabs_,
                   [this](int index) { nav_.setTab(SettingsNav::tabs().value(index)); });
  // Blocking tabs_ keeps this move from being sent back to setTab(). The inner tab bar's signals
  // are not blocked, so the visible page still changes. After the user's own choice the index is
  // already current and nothing moves.
  navObserved_ = nav_.observe([this](const QString& tab) {
    const QSignalBlocker blocker(tabs_);
    tabs_->setCurrentIndex(static_cast<int>(SettingsNav::tabs().indexOf(tab)));
  });
}

}  // namespace ferrow::app
