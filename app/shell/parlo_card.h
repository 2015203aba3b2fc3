// A card that advertises PARLO, the maker's messenger: its name, a line about
// it and a "Learn about PARLO" pill, on Brand.promoSurface with a Brand.promo
// border. The whole card is one button: a click anywhere on it, or Space
// while it has focus, opens ParloPromo::url() once.
#pragma once

#include <QAbstractButton>
#include <QUrl>

#include <functional>

class QLabel;

namespace ferrow::app {

class ParloCard final : public QAbstractButton {
  Q_OBJECT

 public:
  // Opens a web address for the user; the card does not look at the result.
  using OpenUrl = std::function<void(const QUrl& url)>;

  explicit ParloCard(OpenUrl open, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  OpenUrl open_;
  QLabel* pill_;
};

}  // namespace ferrow::app
