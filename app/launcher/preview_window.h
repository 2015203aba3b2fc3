// Ferrow's own preview window: one file at a time, as a picture, a read-only
// text or its facts (a large icon, the name, the kind, size and date). It
// stays above the launcher panel; Escape closes it. Main thread.
#pragma once

#include <QWidget>

#include <functional>

#include "app/launcher/preview_loader.h"

class QLabel;
class QPlainTextEdit;
class QStackedWidget;

namespace ferrow::app {

class PreviewImageView;

class PreviewWindow final : public QWidget {
  Q_OBJECT

 public:
  PreviewWindow();
  ~PreviewWindow() override;

  // Shows the facts of `facts` until the content arrives.
  void showLoading(const PreviewFacts& facts);
  void showContent(const PreviewContent& content);

  // Which view is in front, for the launcher and tests.
  PreviewContent::Kind shownKind() const { return shown_; }
  QString shownText() const;
  QImage shownImage() const;
  QString shownFacts() const;  // the facts view's lines, joined by line feeds

  // Runs after Escape has closed the window.
  std::function<void()> onEscape;

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void fillFacts(const PreviewFacts& facts);

  QStackedWidget* stack_;
  QWidget* facts_page_;
  QLabel* icon_;
  QLabel* name_;
  QLabel* details_;
  PreviewImageView* image_;
  QPlainTextEdit* text_;
  PreviewContent::Kind shown_ = PreviewContent::Kind::kFacts;
};

}  // namespace ferrow::app
