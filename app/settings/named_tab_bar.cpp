/*
 * Describes a tab bar to screen readers. Making the first bar installs a factory with Qt; when Qt
 * wants the accessible object of such a bar, the factory returns a TabListAccessible, which makes
 * a TabAccessible for each tab as it is asked for. Both read the live bar at each call and keep no
 * texts or states, so a changed title or tab state needs no update here.
 */
#include "app/settings/named_tab_bar.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHash>
#include <QPointer>

namespace ferrow::app {
namespace {

// A title as a screen reader says it: without the mnemonic marks.
QString withoutMnemonic(const QString& title) {
  // "&Save && Quit" gives "Save & Quit"; a lone mark at the end is dropped.
  QString out;
  out.reserve(title.size());
  for (qsizetype i = 0; i < title.size(); ++i) {
    if (title[i] == u'&') {
      if (i + 1 >= title.size()) break;
      ++i;  // "&&" stands for "&"; "&x" marks x
    }
    out += title[i];
  }
  return out;
}

// One tab of the list; it has no object of its own.
class TabAccessible final : public QAccessibleInterface, public QAccessibleActionInterface {
 public:
  TabAccessible(QTabBar* bar, int index) : bar_(bar), index_(index) {}

  int index() const { return index_; }

  // The bar pointer clears itself when the bar is destroyed, and an index past the end means tabs
  // were removed. The methods that ask the bar about this tab check this first.
  bool isValid() const override { return bar_ && index_ < bar_->count(); }
  QObject* object() const override { return nullptr; }
  QWindow* window() const override { return parent() ? parent()->window() : nullptr; }
  QAccessibleInterface* parent() const override { return bar_ ? QAccessible::queryAccessibleInterface(bar_) : nullptr; }
  QAccessibleInterface* child(int) const override { return nullptr; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }

  QString text(QAccessible::Text t) const override {
    if (!isValid()) return {};
    switch (t) {
      case QAccessible::Name: {
        const QString named = bar_->accessibleTabName(index_);
        return named.isEmpty() ? withoutMnemonic(bar_->tabText(index_)) : named;
      }
      case QAccessible::Description:
        return bar_->tabToolTip(index_);
      default:
        return {};
    }
  }
  void setText(QAccessible::Text, const QString&) override {}
  // tabRect is relative to the bar, while accessibility wants screen positions: with the bar at
  // (100, 50), a tab at (80, 0) is reported at (180, 50).
  QRect rect() const override {
    if (!isValid()) return {};
    const QRect tab = bar_->tabRect(index_);
    return {bar_->mapToGlobal(tab.topLeft()), tab.size()};
  }
  QAccessible::Role role() const override { return QAccessible::PageTab; }
  QAccessible::State state() const override {
    QAccessible::State s;
    if (!isValid()) {
      s.invalid = true;
      return s;
    }
    // Keyboard focus belongs to the bar; it is reported on the current tab.
    const bool current = bar_->currentIndex() == index_;
    s.selectable = true;
    s.focusable = true;
    s.selected = current;
    s.focused = current && bar_->hasFocus();
    s.disabled = !bar_->isTabEnabled(index_);
    s.invisible = !bar_->isVisible() || !bar_->isTabVisible(index_);
    return s;
  }
  // The cast to the action base must come before the pointer becomes void*: the two bases lie at
  // different addresses in the object.
  void* interface_cast(QAccessible::InterfaceType type) override {
    return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
  }

  QStringList actionNames() const override { return {pressAction()}; }
  void doAction(const QString& name) override {
    if (isValid() && name == pressAction()) bar_->setCurrentIndex(index_);
  }
  QStringList keyBindingsForAction(const QString&) const override { return {}; }

 private:
  QPointer<QTabBar> bar_;
  const int index_;
};

// The page tab list: named by the bar's accessible name, its children the
// tabs, each made on first use and kept (the registry owns it) until the
// list goes.
class TabListAccessible final : public QAccessibleWidget {
 public:
  explicit TabListAccessible(QTabBar* bar) : QAccessibleWidget(bar, QAccessible::PageTabList) {}
  ~TabListAccessible() override {
    for (const QAccessible::Id id : std::as_const(tabs_)) QAccessible::deleteAccessibleInterface(id);
  }

  // Without a name of its own the list takes the current tab's title; with no tabs the index is -1
  // and Qt gives an empty text.
  QString text(QAccessible::Text t) const override {
    if (t != QAccessible::Name) return QAccessibleWidget::text(t);
    const QString named = bar()->accessibleName();
    return named.isEmpty() ? withoutMnemonic(bar()->tabText(bar()->currentIndex())) : named;
  }
  int childCount() const override { return bar()->count(); }
  QAccessibleInterface* child(int index) const override {
    if (index < 0 || index >= bar()->count()) return nullptr;
    // Zero is what the hash gives for a tab not made yet, and Qt hands out no such id. A repeated
    // call gets the same object back.
    if (const QAccessible::Id id = tabs_.value(index)) return QAccessible::accessibleInterface(id);
    auto* tab = new TabAccessible(bar(), index);
    tabs_.insert(index, QAccessible::registerAccessibleInterface(tab));
    return tab;
  }
  // A null or foreign interface fails the cast, and a tab of another bar has another parent; both
  // give -1.
  int indexOfChild(const QAccessibleInterface* child) const override {
    const auto* tab = dynamic_cast<const TabAccessible*>(child);
    return tab && tab->parent() == this ? tab->index() : -1;
  }
  QAccessibleInterface* childAt(int x, int y) const override {
    const QPoint at = bar()->mapFromGlobal(QPoint(x, y));
    const int index = bar()->tabAt(at);
    return index >= 0 ? child(index) : nullptr;
  }
  QAccessibleInterface* focusChild() const override {
    return bar()->hasFocus() ? child(bar()->currentIndex()) : nullptr;
  }

 private:
  QTabBar* bar() const { return static_cast<QTabBar*>(object()); }

  mutable QHash<int, QAccessible::Id> tabs_;
};

// Qt puts other widgets' classes to this factory too; null leaves those to the other factories.
QAccessibleInterface* namedTabBarAccessible(const QString& class_name, QObject* object) {
  if (class_name != QLatin1String(NamedTabBar::staticMetaObject.className())) return nullptr;
  auto* bar = qobject_cast<NamedTabBar*>(object);
  return bar ? new TabListAccessible(bar) : nullptr;
}

}  // namespace

NamedTabBar::NamedTabBar(QWidget* parent) : QTabBar(parent) {
  // A function-local static is set up once, so further bars do not install the factory again.
  static const bool installed = [] {
    QAccessible::installFactory(&namedTabBarAccessible);
    return true;
  }();
  (void)installed;
}

// Qt requires the bar to be replaced before the first tab is added, so it is done on construction.
NamedTabWidget::NamedTabWidget(QWidget* parent) : QTabWidget(parent) { setTabBar(new NamedTabBar(this)); }

}  // namespace ferrow::app
