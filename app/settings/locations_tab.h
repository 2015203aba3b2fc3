// The Locations tab: the folders the indexer walks and skips, the excluded
// extensions as typed, and three switches. Adding a folder already in its
// list does nothing; removing one takes every equal entry in one write.
// Paths are equal when their bytes are: this system's file systems keep
// names that Unicode calls equivalent apart. Main thread.
#pragma once

#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace ferrow::app {

class AppSettings;
class PathList;

// Asks the user for a folder; none when cancelled.
using ChooseFolder = std::function<std::optional<std::string>(QWidget* parent)>;
// The desktop's folder chooser, starting in the home folder.
std::optional<std::string> chooseFolderInDialog(QWidget* parent);

class LocationsTab final : public QWidget {
  Q_OBJECT

 public:
  // `settings` must outlive the tab. `cloudDrive` gives the cloud-drive
  // folder when there is one now.
  LocationsTab(AppSettings& settings, ChooseFolder choose,
               std::function<std::optional<std::string>()> cloudDrive, QWidget* parent = nullptr);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  using Setter = void (AppSettings::*)(std::vector<std::string>);
  void add(const std::string& path, const std::vector<std::string>& list, Setter set);
  void remove(const std::string& path, const std::vector<std::string>& list, Setter set);
  void showRoots(const std::vector<std::string>& roots);

  AppSettings& settings_;
  const ChooseFolder choose_;
  const std::function<std::optional<std::string>()> cloudDrive_;
  PathList* roots_;
  PathList* excluded_;
  QPushButton* addCloudDrive_;
  QLineEdit* extensions_;
  QCheckBox* includeHidden_;
  QCheckBox* indexExternal_;
  QCheckBox* indexNetwork_;
};

}  // namespace ferrow::app
