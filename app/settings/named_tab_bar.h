// A tab bar that a screen reader names by its own accessible name. Qt names
// a tab bar's page tab list after its current tab, whatever name it was
// given, so the list read "General", then "Locations"… as the user moved;
// this one reads its accessibleName() (the current tab's title only while
// it has none), and its tabs read as Qt's do: their titles, the current one
// selected, each pressed to choose it. Tabs are only ever added, never
// removed or moved. Main thread only.
#pragma once

#include <QTabBar>
#include <QTabWidget>

namespace ferrow::app {

class NamedTabBar final : public QTabBar {
  Q_OBJECT

 public:
  explicit NamedTabBar(QWidget* parent = nullptr);
};

// A tab widget over a NamedTabBar: setTabBar() is Qt's to call only from a
// subclass.
class NamedTabWidget final : public QTabWidget {
  Q_OBJECT

 public:
  explicit NamedTabWidget(QWidget* parent = nullptr);
};

}  // namespace ferrow::app
