// The Performance tab: how much background indexing may cost. Each control
// writes its setting once per user action and follows the setting when
// something else writes it, without writing back. Main thread.
#pragma once

#include <QWidget>

class QLabel;
class QSlider;

namespace ferrow::app {

class AppSettings;

class PerformanceTab final : public QWidget {
  Q_OBJECT

 public:
  // `settings` must outlive the tab.
  explicit PerformanceTab(AppSettings& settings, QWidget* parent = nullptr);

  // "CPU target: 12%" for 12.9: the whole part of the stored value; 10 for
  // a value that is not a finite number.
  static QString cpuTargetLabel(double percent);

 private:
  void showCpuTarget(double percent);

  AppSettings& settings_;
  QLabel* label_;
  QSlider* slider_;
};

}  // namespace ferrow::app
