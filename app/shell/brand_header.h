// The band across the top of the settings, help and onboarding windows: the
// application's icon, a title and an optional subtitle on Brand.surface, with
// a 1-pixel line in Brand.rule along the bottom. Place it at the window's top
// edge with no margins around it.
#pragma once

#include <QString>
#include <QWidget>

#include <optional>

class QLabel;

namespace ferrow::app {

class BrandHeader final : public QWidget {
  Q_OBJECT

 public:
  // `title` and `subtitle` are English texts, shown in the user's language.
  explicit BrandHeader(const QString& title, const std::optional<QString>& subtitle = std::nullopt,
                       QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace ferrow::app
