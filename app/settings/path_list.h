// A list of folders in the Locations tab: "None" when empty, else one row
// per path, shown with the home folder as "~" and cut in the middle to fit
// one line, with a button that asks to remove it. Main thread.
#pragma once

#include <QWidget>

#include <string>
#include <vector>

class QLabel;
class QVBoxLayout;

namespace ferrow::app {

// `path` as shown: "~" for `home` itself and in place of it before a path
// under it; any other path as it is. Paths are compared byte for byte.
QString abbreviateHome(const std::string& path, const std::string& home);

// A one-line text cut in the middle (with "…") to the width it is given.
class ElidedLabel final : public QWidget {
  Q_OBJECT

 public:
  explicit ElidedLabel(QString text, QWidget* parent = nullptr);

  const QString& text() const { return text_; }
  // What fits the current width.
  QString shownText() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString text_;
};

class PathList final : public QWidget {
  Q_OBJECT

 public:
  explicit PathList(std::string home, QWidget* parent = nullptr);

  void setPaths(const std::vector<std::string>& paths);

 signals:
  // The row of `path` asks to be removed.
  void removeRequested(const std::string& path);

 private:
  const std::string home_;
  QLabel* none_;
  QVBoxLayout* rows_;
};

}  // namespace ferrow::app
