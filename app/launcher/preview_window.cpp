/*
 * Keeps three pages in a stack, for facts, picture and text, and brings one to the front for each
 * file. Every change goes through the facts page first: showLoading fills it and empties the other
 * two, and showContent builds on that before it switches to the page for its kind. The kind in
 * front is remembered separately, so that it can be asked for without looking at the stack.
 */
#include "app/launcher/preview_window.h"

#include <QDateTime>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "app/platform/icon_provider.h"

namespace ferrow::app {

// Paints its image scaled to fit, never enlarged, centred.
class PreviewImageView final : public QWidget {
 public:
  void setImage(QImage image) {
    image_ = std::move(image);
    update();
  }
  const QImage& image() const { return image_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    if (image_.isNull()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QSize size = image_.size();
    // Either side being too large triggers the scaling: 3000 x 1500 in a view of 720 x 560 becomes
    // 720 x 360, drawn from y = 100. An image that fits keeps its size and is just centred.
    if (size.width() > width() || size.height() > height()) size.scale(this->size(), Qt::KeepAspectRatio);
    const QRect target(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size);
    painter.drawImage(target, image_);
  }

 private:
  QImage image_;
};

namespace {

constexpr int kFactsIconPx = 128;

QIcon facts_icon(const PreviewFacts& facts) {
  // The specific icon is tried first, then the generic one. A theme may lack both, and the names
  // are empty while a file is still loading, so there is a fallback.
  for (const QString& name : {facts.iconName, facts.genericIconName}) {
    if (name.isEmpty()) continue;
    QIcon icon = QIcon::fromTheme(name);
    if (!icon.isNull()) return icon;
  }
  return ThemeIconProvider::fallbackIcon();
}

}  // namespace

// Pages and labels are made without a parent; adding them to the stack and the layout gives them
// one, and Qt deletes them with the window.
PreviewWindow::PreviewWindow()
    : QWidget(nullptr, Qt::Window | Qt::WindowStaysOnTopHint),
      stack_(new QStackedWidget(this)),
      facts_page_(new QWidget),
      icon_(new QLabel),
      name_(new QLabel),
      details_(new QLabel),
      image_(new PreviewImageView),
      text_(new QPlainTextEdit) {
  auto* facts_layout = new QVBoxLayout(facts_page_);
  facts_layout->addStretch();
  for (QLabel* label : {icon_, name_, details_}) {
    label->setTextFormat(Qt::PlainText);  // a file's name is never markup
    label->setAlignment(Qt::AlignCenter);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    facts_layout->addWidget(label);
  }
  name_->setWordWrap(true);
  QFont bold = name_->font();
  bold.setBold(true);
  name_->setFont(bold);
  facts_layout->addStretch();
  text_->setReadOnly(true);
  text_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  stack_->addWidget(facts_page_);
  stack_->addWidget(image_);
  stack_->addWidget(text_);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(stack_);
  resize(720, 560);
}

PreviewWindow::~PreviewWindow() = default;

void PreviewWindow::fillFacts(const PreviewFacts& facts) {
  setWindowTitle(facts.name);
  icon_->setPixmap(facts_icon(facts).pixmap(kFactsIconPx, kFactsIconPx));
  name_->setText(facts.name);
  // A size or date that is not known leaves out its line instead of showing a zero. The text is
  // rebuilt from scratch, so nothing of the previous file stays behind.
  QStringList lines{facts.kind};
  const QLocale locale;
  if (facts.sizeBytes) lines << locale.formattedDataSize(*facts.sizeBytes);
  if (facts.mtimeSecs) {
    lines << locale.toString(QDateTime::fromSecsSinceEpoch(*facts.mtimeSecs), QLocale::LongFormat);
  }
  details_->setText(lines.join('\n'));
}

// Emptying the picture and the text releases what the previous file held and keeps shownImage and
// shownText from returning it while the next one loads.
void PreviewWindow::showLoading(const PreviewFacts& facts) {
  fillFacts(facts);
  image_->setImage({});
  text_->clear();
  stack_->setCurrentWidget(facts_page_);
  shown_ = PreviewContent::Kind::kFacts;
}

void PreviewWindow::showContent(const PreviewContent& content) {
  // Resets all pages first, which is why the facts case below has nothing left to do. It also sets
  // `shown_` to facts, so the real kind has to be stored after it.
  showLoading(content.facts);
  switch (content.kind) {
    case PreviewContent::Kind::kFacts:
      break;
    case PreviewContent::Kind::kImage:
      image_->setImage(content.image);
      stack_->setCurrentWidget(image_);
      break;
    case PreviewContent::Kind::kText:
      text_->setPlainText(content.text);
      stack_->setCurrentWidget(text_);
      break;
  }
  shown_ = content.kind;
}

QString PreviewWindow::shownText() const { return text_->toPlainText(); }
QImage PreviewWindow::shownImage() const { return image_->image(); }
QString PreviewWindow::shownFacts() const { return name_->text() + '\n' + details_->text(); }

// Escape is consumed here, and the callback runs after close so that it can hand the focus
// elsewhere. Other keys take the usual way.
void PreviewWindow::keyPressEvent(QKeyEvent* event) {
  if (event->key() != Qt::Key_Escape) {
    QWidget::keyPressEvent(event);
    return;
  }
  close();
  if (onEscape) onEscape();
}

}  // namespace ferrow::app
