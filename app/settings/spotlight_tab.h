// The Desktop Indexer tab: three steps to replace the desktop's search with
// Ferrow, the state of the desktop's file indexer, and one button that turns
// it off or back on after an alert. A thin view over SpotlightTabModel,
// which it reloads each time it is shown. Main thread.
#pragma once

#include <QWidget>

#include <memory>
#include <optional>
#include <tuple>

#include "app/platform/published.h"
#include "app/settings/confirmation.h"

class QGroupBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

namespace ferrow::app {

class AppSettings;
class FormPage;
class KeyboardSettings;
class SpotlightTabModel;

class SpotlightTab final : public QWidget {
  Q_OBJECT

 public:
  // `model`, `settings` and `keyboard` must outlive the tab.
  SpotlightTab(SpotlightTabModel& model, AppSettings& settings, KeyboardSettings& keyboard, Confirm confirm,
               QWidget* parent = nullptr);

 protected:
  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void addStepsSection(FormPage& page);
  void addStateSection(FormPage& page);
  void addSwitchSection(FormPage& page);
  void render();
  void revealNewOutcome();
  void confirmTurnOff();
  void confirmTurnBackOn();

  SpotlightTabModel& model_;
  AppSettings& settings_;
  KeyboardSettings& keyboard_;
  const Confirm confirm_;
  Subscription observed_;
  // The busy flag and the outcomes revealNewOutcome() last saw.
  std::tuple<bool, std::optional<QString>, std::optional<QString>> revealed_;

  FormPage* page_ = nullptr;

  QGroupBox* steps_ = nullptr;
  QWidget* stepThree_ = nullptr;
  QWidget* switchSection_ = nullptr;  // what turns the indexer off or back on

  QProgressBar* statusProgress_ = nullptr;
  QLabel* statusSign_ = nullptr;
  QLabel* status_ = nullptr;
  QWidget* rows_ = nullptr;
  QVBoxLayout* rowsLayout_ = nullptr;
  QPushButton* refresh_ = nullptr;
  QPushButton* turnOff_ = nullptr;
  QPushButton* turnBackOn_ = nullptr;
  QProgressBar* switchProgress_ = nullptr;
  QLabel* busyText_ = nullptr;
  QWidget* good_ = nullptr;
  QLabel* goodText_ = nullptr;
  QLabel* message_ = nullptr;
};

}  // namespace ferrow::app
