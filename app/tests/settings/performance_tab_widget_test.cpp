/*
 * Ties the CPU target's label and slider to the stored setting, together with the two switches.
 * The stored value may have a fraction while the slider rests on multiples of 5, so the tests
 * change values from code, by key, by click and through the accessibility interface, and compare
 * what was stored and shown. A change from code must move the widgets without being written back;
 * a user's change is written once.
 */
#include "app/settings/performance_tab.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QCheckBox>
#include <QLabel>
#include <QSlider>
#include <QTest>

#include <cmath>
#include <limits>

#include "app/tests/settings/settings_fixture.h"

namespace ferrow::app {
namespace {

// The fraction is dropped, not rounded: 12.9 gives 12, and -0.4 gives 0 without a minus sign.
// Large values are not clamped, and a value that is not finite falls back to 10.
TEST(PerformanceTabTest, TheLabelShowsTheWholePartOfTheStoredTarget) {
  struct Case {
    double stored;
    const char* label;
  };
  const Case cases[] = {
      {10, "CPU target: 10%"},
      {12.9, "CPU target: 12%"},
      {100, "CPU target: 100%"},
      {-0.4, "CPU target: 0%"},
      {1e12, "CPU target: 1000000000000%"},
      {std::nan(""), "CPU target: 10%"},
      {std::numeric_limits<double>::infinity(), "CPU target: 10%"},
  };
  for (const auto& c : cases) EXPECT_EQ(PerformanceTab::cpuTargetLabel(c.stored), c.label) << c.stored;
}

// Members are initialised in declaration order: the fixture first, then the tab over its settings,
// then the pointers looked up inside the tab.
struct ShownPerformanceTab {
  testing::SettingsFixture fixture;
  PerformanceTab tab{fixture.settings};
  QLabel* label = tab.findChild<QLabel*>("cpuTargetLabel");
  QSlider* slider = tab.findChild<QSlider*>("cpuTarget");
  QCheckBox* power = tab.findChild<QCheckBox*>("powerAdapterOnly");
  QCheckBox* idle = tab.findChild<QCheckBox*>("idleOnly");
};

TEST(PerformanceTabTest, ShowsTheDefaults) {
  ShownPerformanceTab t;
  EXPECT_EQ(t.label->text(), "CPU target: 10%");
  EXPECT_EQ(t.slider->value(), 10);
  EXPECT_EQ(t.slider->minimum(), 5);
  EXPECT_EQ(t.slider->maximum(), 100);
  EXPECT_TRUE(t.power->isChecked());
  EXPECT_FALSE(t.idle->isChecked());
}

TEST(PerformanceTabTest, OneWritePerUserActionAndNoneForProgrammaticUpdates) {
  ShownPerformanceTab t;
  t.fixture.settings.setCpuTarget(37.5);
  t.fixture.settings.setIdleOnly(true);
  t.fixture.settings.setPowerAdapterOnly(false);
  EXPECT_EQ(t.fixture.writes(), 3);  // the tab wrote nothing back
  EXPECT_EQ(t.label->text(), "CPU target: 37%");
  // 37.5 lies halfway between two steps and goes up to 40, while the stored value stays 37.5:
  // three setters, three writes.
  EXPECT_EQ(t.slider->value(), 40);
  EXPECT_TRUE(t.idle->isChecked());
  EXPECT_FALSE(t.power->isChecked());

  t.fixture.resetCounts();
  // The key steps from the slider's 40, not from the stored 37.5, so 45 is written.
  QTest::keyClick(t.slider, Qt::Key_Right);
  EXPECT_EQ(t.fixture.settings.cpuTarget(), 45.0);
  EXPECT_EQ(t.label->text(), "CPU target: 45%");
  t.idle->click();
  EXPECT_FALSE(t.fixture.settings.idleOnly());
  QTest::keyClick(t.slider, Qt::Key_End);
  QTest::keyClick(t.slider, Qt::Key_Right);  // already at 100: no move, no write
  EXPECT_EQ(t.fixture.settings.cpuTarget(), 100.0);
  EXPECT_EQ(t.fixture.newWrites(), 3);
  EXPECT_EQ(t.fixture.notices.count(), 3);
}

// A screen reader reads the slider by its own name and in percent, and
// moves it by steps of 5; a drag lands on the nearest step.
TEST(PerformanceTabTest, TheSliderReadsAndMovesInPercent) {
  ShownPerformanceTab t;
  QAccessibleInterface* slider = QAccessible::queryAccessibleInterface(t.slider);
  EXPECT_EQ(slider->text(QAccessible::Name), "CPU target");
  QAccessibleValueInterface* value = slider->valueInterface();
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(value->currentValue().toInt(), 10);
  EXPECT_EQ(value->minimumValue().toInt(), 5);
  EXPECT_EQ(value->maximumValue().toInt(), 100);
  EXPECT_EQ(value->minimumStepSize().toInt(), 5);

  value->setCurrentValue(35);
  EXPECT_EQ(t.fixture.settings.cpuTarget(), 35.0);
  EXPECT_EQ(t.label->text(), "CPU target: 35%");

  t.fixture.resetCounts();
  // From 35: 41 snaps to 40 and is written, 42 snaps to 40 again and is not, 52 snaps to 50 and is
  // written.
  for (int dragged : {41, 42, 52}) t.slider->setValue(dragged);  // positions a drag passes
  EXPECT_EQ(t.slider->value(), 50);
  EXPECT_EQ(t.fixture.settings.cpuTarget(), 50.0);
  EXPECT_EQ(t.fixture.newWrites(), 2);  // 40, then 50
}

}  // namespace
}  // namespace ferrow::app
