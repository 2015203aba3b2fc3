// The launcher's floating panel: a frameless tool window that stays on top,
// 900 x 520 at first and never below 560 x 320, resized from its edges
// through the window manager, never closed or minimised (a close or minimise
// request orders it out like Escape). Its content fills it. Rounded corners are translucent when a
// compositing manager blends windows, else cut by a mask (they would paint
// black). Reports Escape and the loss of the keyboard to its owner. Main
// thread only.
#pragma once

#include <QWidget>

#include <functional>

namespace ferrow::app {

class LauncherPanel final : public QWidget {
  Q_OBJECT

 public:
  LauncherPanel();
  ~LauncherPanel() override;

  // Puts `content` in the panel, following its size.
  void setContent(QWidget* content);
  // Chooses translucent corners (true) or a rounded mask (false).
  void setCompositing(bool compositing);
  bool compositing() const { return compositing_; }

  // Escape reaching the panel itself (the key monitor takes it first while
  // one is installed), a close request and a minimise request.
  std::function<void()> onEscape;
  // Runs when the panel stops being the active window.
  std::function<void()> onResignKey;

  static constexpr int kWidth = 900, kHeight = 520;
  static constexpr int kMinWidth = 560, kMinHeight = 320;
  static constexpr int kCornerRadius = 14;
  // How close to an edge a press starts resizing.
  static constexpr int kEdgeGrabPx = 5;

  // The edges a press at `pos` resizes, none away from them.
  Qt::Edges edgesAt(const QPoint& pos) const;

 protected:
  bool event(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void updateMask();

  bool compositing_ = false;
  QObject* edge_filter_ = nullptr;  // on the native window, once it exists
};

}  // namespace ferrow::app
