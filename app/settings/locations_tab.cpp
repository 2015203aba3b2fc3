/*
 * Shows the location settings and edits them, with the settings as the source of what is shown. A
 * button or a remove request builds a new list and passes it to a setter; the change signal then
 * redraws the list, so the handlers do not touch the PathLists themselves. The cloud drive has no
 * signal here, so it is asked for again whenever the roots are drawn or the tab is shown.
 */
#include "app/settings/locations_tab.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>

#include "app/platform/environment.h"
#include "app/settings/bindings.h"
#include "app/settings/form.h"
#include "app/settings/path_list.h"
#include "app/shell/app_settings.h"
#include "app/shell/localized.h"
#include "exclude.h"

namespace ferrow::app {

// An empty string is how Qt reports a cancelled dialog; it becomes none, so that callers add
// nothing.
std::optional<std::string> chooseFolderInDialog(QWidget* parent) {
  const QString folder = QFileDialog::getExistingDirectory(
      parent, localized("Choose a folder. Press Ctrl+L to type a path."),
      QString::fromStdString(Environment().home()));
  if (folder.isEmpty()) return std::nullopt;
  return folder.toStdString();
}

LocationsTab::LocationsTab(AppSettings& settings, ChooseFolder choose,
                           std::function<std::optional<std::string>()> cloudDrive, QWidget* parent)
    : QWidget(parent), settings_(settings), choose_(std::move(choose)), cloudDrive_(std::move(cloudDrive)) {
  auto* page = new FormPage(this);
  QWidget* content = page->content();
  const std::string home = Environment().home();

  auto* indexed = page->addSection("Indexed folders");
  roots_ = new PathList(home, content);
  roots_->setObjectName("roots");
  auto* addRoot = makeButton("Add Folder…", content);
  addRoot->setObjectName("addRoot");
  // Two buttons read the same: each is named for the list it adds to.
  addRoot->setAccessibleName(localized("Add a folder to index"));
  addCloudDrive_ = makeButton("Add iCloud Drive", content);
  addCloudDrive_->setObjectName("addCloudDrive");
  indexed->addWidget(roots_);
  indexed->addWidget(addRoot, 0, Qt::AlignLeft);
  indexed->addWidget(addCloudDrive_, 0, Qt::AlignLeft);
  indexed->addWidget(makeCaption(localized("Applications are always searched. They do not need to be added here."),
                                 content));

  auto* skipped = page->addSection("Excluded folders");
  excluded_ = new PathList(home, content);
  excluded_->setObjectName("excludedPaths");
  auto* addExcluded = makeButton("Add Folder…", content);
  addExcluded->setObjectName("addExcluded");
  addExcluded->setAccessibleName(localized("Add a folder to leave out"));
  skipped->addWidget(excluded_);
  skipped->addWidget(addExcluded, 0, Qt::AlignLeft);

  auto* rules = page->addSection("Rules");
  auto* extensionsRow = new QHBoxLayout;
  extensions_ = new QLineEdit(content);
  extensions_->setObjectName("excludedExtensions");
  auto* extensionsLabel = makeText(localized("Excluded extensions (comma separated)"), content);
  extensionsLabel->setBuddy(extensions_);  // its name to a screen reader, not the section's
  extensionsRow->addWidget(extensionsLabel);
  extensionsRow->addWidget(extensions_, 1);
  rules->addLayout(extensionsRow);
  // Each title is paired with the address of the member that will hold its switch. The loop fills
  // those members, so they can be named and bound only after it.
  const std::pair<const char*, QCheckBox**> switches[] = {{"Include hidden files", &includeHidden_},
                                                          {"Index external drives", &indexExternal_},
                                                          {"Index network volumes", &indexNetwork_}};
  for (const auto& [title, box] : switches) {
    *box = makeSwitch(title, content);
    rules->addWidget(*box);
  }
  includeHidden_->setObjectName("includeHidden");
  indexExternal_->setObjectName("indexExternal");
  indexNetwork_->setObjectName("indexNetwork");

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(page);

  // The signals report changes only, so the first values are put in by hand. showRoots writes to
  // the list and to the cloud-drive button, so both are made before it.
  showRoots(settings.roots());
  excluded_->setPaths(settings.excludedPaths());
  extensions_->setText(QString::fromStdString(settings.excludedExtensions()));
  bindSwitch(*includeHidden_, settings, &AppSettings::includeHidden, &AppSettings::setIncludeHidden,
             &AppSettings::includeHiddenChanged);
  bindSwitch(*indexExternal_, settings, &AppSettings::indexExternal, &AppSettings::setIndexExternal,
             &AppSettings::indexExternalChanged);
  bindSwitch(*indexNetwork_, settings, &AppSettings::indexNetwork, &AppSettings::setIndexNetwork,
             &AppSettings::indexNetworkChanged);

  // The list is read after the chooser has answered, so a change made while the dialog was open is
  // kept.
  connect(addRoot, &QPushButton::clicked, this, [this] {
    if (auto path = choose_(this)) add(*path, settings_.roots(), &AppSettings::setRoots);
  });
  // Asked again at the click: a drive that has gone since the button was shown adds nothing.
  connect(addCloudDrive_, &QPushButton::clicked, this, [this] {
    if (auto path = cloudDrive_()) add(*path, settings_.roots(), &AppSettings::setRoots);
  });
  connect(addExcluded, &QPushButton::clicked, this, [this] {
    if (auto path = choose_(this)) add(*path, settings_.excludedPaths(), &AppSettings::setExcludedPaths);
  });
  connect(roots_, &PathList::removeRequested, this,
          [this](const std::string& path) { remove(path, settings_.roots(), &AppSettings::setRoots); });
  connect(excluded_, &PathList::removeRequested, this, [this](const std::string& path) {
    remove(path, settings_.excludedPaths(), &AppSettings::setExcludedPaths);
  });
  // textEdited comes from typing and not from setText, so text put in from the settings is not
  // written back.
  connect(extensions_, &QLineEdit::textEdited, this,
          [this](const QString& text) { settings_.setExcludedExtensions(text.toStdString()); });

  // The roots go through showRoots and not straight to their list, because the cloud-drive button
  // depends on them too.
  connect(&settings, &AppSettings::rootsChanged, this, &LocationsTab::showRoots);
  connect(&settings, &AppSettings::excludedPathsChanged, excluded_, &PathList::setPaths);
  connect(&settings, &AppSettings::excludedExtensionsChanged, this, [this](const std::string& text) {
    const QString shown = QString::fromStdString(text);
    if (extensions_->text() != shown) extensions_->setText(shown);  // keeps the cursor while typing
  });
}

// With {"/a"} in the list, "/a/" becomes "/a", is found, and nothing is written; "/b" gives {"/a",
// "/b"} in one write. `list` must be the value of the setting that `set` writes, or one list would
// overwrite the other.
void LocationsTab::add(const std::string& chosen, const std::vector<std::string>& list, Setter set) {
  // Compared as the settings keep it: a chooser may answer "/a/" for "/a".
  std::string path = exclude::normalize_path(chosen);
  if (std::ranges::find(list, path) != list.end()) return;
  auto grown = list;
  grown.push_back(std::move(path));
  (settings_.*set)(std::move(grown));
}

// Of {"/a", "/b", "/a"}, removing "/a" leaves {"/b"}. The path is compared as it stands, without
// normalizing, since it comes from the shown list.
void LocationsTab::remove(const std::string& path, const std::vector<std::string>& list, Setter set) {
  auto shrunk = list;
  std::erase(shrunk, path);
  (settings_.*set)(std::move(shrunk));
}

// The button shows only for a drive that exists and is not among the roots: with "/c" as the
// drive, roots {"/a"} show it and {"/a", "/c"} hide it.
void LocationsTab::showRoots(const std::vector<std::string>& roots) {
  roots_->setPaths(roots);
  const auto drive = cloudDrive_();
  addCloudDrive_->setVisible(drive && std::ranges::find(roots, *drive) == roots.end());
}

void LocationsTab::showEvent(QShowEvent* event) {
  showRoots(settings_.roots());  // the cloud drive may have come or gone
  QWidget::showEvent(event);
}

}  // namespace ferrow::app
