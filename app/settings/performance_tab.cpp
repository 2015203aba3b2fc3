#include "app/settings/performance_tab.h"

#include <QCheckBox>
#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

#include <cmath>

#include "app/settings/bindings.h"
#include "app/settings/form.h"
#include "app/shell/app_settings.h"
#include "app/shell/localized.h"

namespace ferrow::app {

namespace {

constexpr double kDefaultCpuTarget = 10;
constexpr int kStepPercent = 5;  // the slider runs over 1…20 steps of 5 %

double shownPercent(double percent) { return std::isfinite(percent) ? percent : kDefaultCpuTarget; }

}  // namespace

QString PerformanceTab::cpuTargetLabel(double percent) {
  const double whole = std::trunc(shownPercent(percent)) + 0.0;  // + 0.0: never "-0"
  return localized("CPU target: %1%").arg(whole, 0, 'f', 0);
}

PerformanceTab::PerformanceTab(AppSettings& settings, QWidget* parent) : QWidget(parent), settings_(settings) {
  auto* page = new FormPage(this);
  auto* rows = page->addSection("Background indexing");
  label_ = makeText({}, page->content());
  label_->setObjectName("cpuTargetLabel");
  slider_ = new QSlider(Qt::Horizontal, page->content());
  slider_->setObjectName("cpuTarget");
  slider_->setRange(1, 100 / kStepPercent);
  slider_->setPageStep(1);
  rows->addWidget(label_);
  rows->addWidget(slider_);
  rows->addWidget(makeCaption(
      localized("The share of one core the indexer may use. Lower values take longer but stay out of the way."),
      page->content()));
  auto* powerAdapterOnly = makeSwitch("Index contents only on power adapter", page->content());
  powerAdapterOnly->setObjectName("powerAdapterOnly");
  auto* idleOnly = makeSwitch("Index contents only when idle", page->content());
  idleOnly->setObjectName("idleOnly");
  rows->addWidget(powerAdapterOnly);
  rows->addWidget(idleOnly);
  page->addSection()->addWidget(
      makeCaption(localized("Indexing also pauses when the computer is running hot."), page->content()));

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(page);

  showCpuTarget(settings.cpuTarget());
  bindSwitch(*powerAdapterOnly, settings, &AppSettings::powerAdapterOnly, &AppSettings::setPowerAdapterOnly,
             &AppSettings::powerAdapterOnlyChanged);
  bindSwitch(*idleOnly, settings, &AppSettings::idleOnly, &AppSettings::setIdleOnly, &AppSettings::idleOnlyChanged);

  // The slider's own moves (drag, keys, wheel); programmatic ones are blocked.
  connect(slider_, &QSlider::valueChanged, this, [this](int steps) {
    settings_.setCpuTarget(static_cast<double>(steps * kStepPercent));
  });
  connect(&settings, &AppSettings::cpuTargetChanged, this, &PerformanceTab::showCpuTarget);
}

void PerformanceTab::showCpuTarget(double percent) {
  label_->setText(cpuTargetLabel(percent));
  const double steps = std::round(shownPercent(percent) / kStepPercent);
  const QSignalBlocker blocker(slider_);
  slider_->setValue(static_cast<int>(std::clamp(steps, 1.0, 100.0 / kStepPercent)));
}

}  // namespace ferrow::app
