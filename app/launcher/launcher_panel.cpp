#include "app/launcher/launcher_panel.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainterPath>
#include <QRegion>
#include <QVBoxLayout>
#include <QWindow>

namespace ferrow::app {
namespace {

// Starts the window manager's resizing on a press near an edge, and shows
// the matching cursor while the pointer is there. Sits on the panel's native
// window, so it sees the mouse before any child widget.
class EdgeResizer final : public QObject {
 public:
  explicit EdgeResizer(LauncherPanel& panel) : QObject(&panel), panel_(panel) {}

  bool eventFilter(QObject* watched, QEvent* event) override {
    const auto type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove) return false;
    auto* mouse = static_cast<QMouseEvent*>(event);
    const Qt::Edges edges = panel_.edgesAt(mouse->position().toPoint());
    if (type == QEvent::MouseMove) {
      if (mouse->buttons() == Qt::NoButton) showCursor(edges);
      return false;
    }
    if (edges == Qt::Edges() || mouse->button() != Qt::LeftButton) return false;
    auto* window = qobject_cast<QWindow*>(watched);
    return window && window->startSystemResize(edges);
  }

 private:
  void showCursor(Qt::Edges edges) {
    if (edges == Qt::Edges()) {
      panel_.unsetCursor();
      return;
    }
    const bool horizontal = edges & (Qt::LeftEdge | Qt::RightEdge);
    const bool vertical = edges & (Qt::TopEdge | Qt::BottomEdge);
    if (horizontal && vertical) {
      const bool falling = edges == (Qt::TopEdge | Qt::LeftEdge) || edges == (Qt::BottomEdge | Qt::RightEdge);
      panel_.setCursor(falling ? Qt::SizeFDiagCursor : Qt::SizeBDiagCursor);
    } else {
      panel_.setCursor(horizontal ? Qt::SizeHorCursor : Qt::SizeVerCursor);
    }
  }

  LauncherPanel& panel_;
};

}  // namespace

LauncherPanel::LauncherPanel() : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
  setAttribute(Qt::WA_TranslucentBackground);  // before the native window exists: it needs an alpha visual
  setMinimumSize(kMinWidth, kMinHeight);
  resize(kWidth, kHeight);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  updateMask();
}

LauncherPanel::~LauncherPanel() = default;

void LauncherPanel::setContent(QWidget* content) { layout()->addWidget(content); }

void LauncherPanel::setCompositing(bool compositing) {
  if (compositing == compositing_) return;
  compositing_ = compositing;
  updateMask();
}

void LauncherPanel::updateMask() {
  if (compositing_) {
    clearMask();
    return;
  }
  QPainterPath shape;
  shape.addRoundedRect(QRectF(rect()), kCornerRadius, kCornerRadius);
  setMask(QRegion(shape.toFillPolygon().toPolygon()));
}

Qt::Edges LauncherPanel::edgesAt(const QPoint& pos) const {
  Qt::Edges edges;
  if (pos.x() < kEdgeGrabPx) edges |= Qt::LeftEdge;
  if (pos.x() >= width() - kEdgeGrabPx) edges |= Qt::RightEdge;
  if (pos.y() < kEdgeGrabPx) edges |= Qt::TopEdge;
  if (pos.y() >= height() - kEdgeGrabPx) edges |= Qt::BottomEdge;
  return edges;
}

bool LauncherPanel::event(QEvent* event) {
  const bool handled = QWidget::event(event);
  if (event->type() == QEvent::WindowDeactivate && onResignKey) onResignKey();
  return handled;
}

void LauncherPanel::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape && onEscape) {
    onEscape();
    return;
  }
  QWidget::keyPressEvent(event);
}

void LauncherPanel::closeEvent(QCloseEvent* event) {
  event->ignore();
  if (onEscape) onEscape();
}

// A panel has nowhere to be minimised to (no taskbar entry): it would stay
// mapped but out of reach, and the next show would map it minimised again.
void LauncherPanel::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() != QEvent::WindowStateChange || !(windowState() & Qt::WindowMinimized)) return;
  setWindowState(windowState() & ~Qt::WindowMinimized);
  if (onEscape) onEscape();
}

void LauncherPanel::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  updateMask();
}

void LauncherPanel::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (!edge_filter_ && windowHandle()) {
    edge_filter_ = new EdgeResizer(*this);
    windowHandle()->installEventFilter(edge_filter_);
  }
}

}  // namespace ferrow::app
