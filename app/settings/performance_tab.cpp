#include "app/settings/performance_tab.h"

#include <QCheckBox>
#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "app/settings/bindings.h"
#include "app/settings/form.h"
#include "app/shell/app_settings.h"
#include "app/shell/localized.h"

namespace ferrow::app {

namespace {

constexpr double kDefaultCpuTarget = 10;
constexpr int kMinPercent = 5, kMaxPercent = 100;
constexpr int kStepPercent = 5;  // the slider stops only at multiples of it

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
  // In percent, which is also what a screen reader reads as its value.
  slider_->setRange(kMinPercent, kMaxPercent);
  slider_->setSingleStep(kStepPercent);
  slider_->setPageStep(kStepPercent);
  slider_->setAccessibleName(localized("CPU target"));  // not the section's title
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
  // A drag passes every whole percent: it lands on the nearest step instead,
  // and a step is written once, not again for each position near it.
  connect(slider_, &QSlider::valueChanged, this, [this](int percent) {
    const int step = (percent + kStepPercent / 2) / kStepPercent * kStepPercent;
    if (step != percent) {
      slider_->setValue(step);
      return;
    }
    if (settings_.cpuTarget() != static_cast<double>(step)) settings_.setCpuTarget(static_cast<double>(step));
  });
  connect(&settings, &AppSettings::cpuTargetChanged, this, &PerformanceTab::showCpuTarget);
}

void PerformanceTab::showCpuTarget(double percent) {
  label_->setText(cpuTargetLabel(percent));
  const double step = std::round(shownPercent(percent) / kStepPercent) * kStepPercent;
  const QSignalBlocker blocker(slider_);
  slider_->setValue(static_cast<int>(std::clamp<double>(step, kMinPercent, kMaxPercent)));
}

}  // namespace ferrow::app
