// The item-info popover: a popup 340 px wide at a result row with the item's
// name and its facts (item_info.h), every text plain and selectable. It is
// built once per opening from the file's facts read then; `itemId` ties it
// to its row, and its column closes it when that row goes. Main thread.
#pragma once

#include <QFrame>

#include <string>

#include "app/launcher/item_info.h"

namespace ferrow::app {

class ItemInfoPopover final : public QFrame {
  Q_OBJECT

 public:
  ItemInfoPopover(const ResultItem& item, const ItemInfo& info, QWidget* parent);

  const std::string& itemId() const { return item_id_; }
  // Shows the popover under `row` (global coordinates), or above it when
  // there is no room below on the row's screen.
  void popUpAt(const QRect& row);

  static constexpr int kWidthPx = 340;

 private:
  std::string item_id_;
};

}  // namespace ferrow::app
