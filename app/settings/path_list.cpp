/*
 * Draws folder paths as one-line rows and rebuilds them all on every setPaths() call. Each path is
 * shortened by abbreviateHome() and handed to an ElidedLabel, which cuts it again to its current
 * width whenever it paints. A row's button only emits removeRequested(); the row itself stays
 * until setPaths() is called again.
 */
#include "app/settings/path_list.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>
#include <memory>

#include "app/launcher/launcher_symbols.h"
#include "app/settings/form.h"
#include "app/shell/localized.h"

namespace ferrow::app {

namespace {

constexpr int kRemovePx = 16;

}  // namespace

QString abbreviateHome(const std::string& path, const std::string& home) {
  // Trailing slashes go first, so a home of "/home/a/" works like "/home/a"; a lone "/" is kept.
  std::string base = home;
  while (base.size() > 1 && base.ends_with('/')) base.pop_back();
  if (path == base) return QStringLiteral("~");
  // The added slash keeps "/home/ab" from matching home "/home/a", while "/home/a/docs" becomes
  // "~/docs". With "/" as home, only "/" itself is shortened.
  if (base != "/" && path.starts_with(base + "/")) return "~" + QString::fromStdString(path.substr(base.size()));
  return QString::fromStdString(path);
}

ElidedLabel::ElidedLabel(QString text, QWidget* parent) : QWidget(parent), text_(std::move(text)) {
  // Ignored lets the layout make the label narrower than its text, so a long path is cut instead
  // of widening the list.
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  setToolTip(text_);
  setAccessibleName(text_);
}

QString ElidedLabel::shownText() const { return fontMetrics().elidedText(text_, Qt::ElideMiddle, width()); }

QSize ElidedLabel::sizeHint() const {
  // Rounded up, and a pixel more: eliding measures in finer units.
  const int width = static_cast<int>(std::ceil(QFontMetricsF(font()).horizontalAdvance(text_))) + 1;
  return {width, fontMetrics().height()};
}

QSize ElidedLabel::minimumSizeHint() const { return {fontMetrics().averageCharWidth() * 4, fontMetrics().height()}; }

void ElidedLabel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setPen(palette().color(QPalette::WindowText));
  painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, shownText());
}

PathList::PathList(std::string home, QWidget* parent) : QWidget(parent), home_(std::move(home)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(4);
  none_ = makeText(localized("None"), this);
  none_->setObjectName("none");
  tintSecondary(*none_);
  layout->addWidget(none_);
  rows_ = new QVBoxLayout;
  rows_->setSpacing(4);
  layout->addLayout(rows_);
}

void PathList::setPaths(const std::vector<std::string>& paths) {
  // takeAt() hands over the layout item but not its widget, so each is freed separately; it
  // returns null once the layout is empty, which ends the loop.
  while (std::unique_ptr<QLayoutItem> item{rows_->takeAt(0)}) {
    // Later: the row's own button may be what asked for this.
    if (auto* widget = item->widget()) {
      // Hidden at once, because the deletion waits for the event loop and the old row would stay
      // visible until then.
      widget->hide();
      widget->deleteLater();
    }
  }
  none_->setVisible(paths.empty());
  for (const auto& path : paths) {
    auto* row = new QWidget(this);
    row->setObjectName("pathRow");
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->addWidget(new ElidedLabel(abbreviateHome(path, home_), row), 1);
    auto* remove = new SymbolButton(Symbol::kRemove, kRemovePx, &SymbolButton::textTint, row);
    remove->setObjectName("remove");
    remove->setFocusPolicy(Qt::TabFocus);
    remove->setAccessibleName(localized("Remove %1").arg(QString::fromStdString(path)));  // which of the rows
    line->addWidget(remove);
    rows_->addWidget(row);
    // `path` is captured by copy, since the caller's vector may be gone by the click. The full
    // path is sent, not the shortened text.
    connect(remove, &SymbolButton::clicked, this, [this, path] { emit removeRequested(path); });
  }
}

}  // namespace ferrow::app
