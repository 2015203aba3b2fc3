// A thin QObject over SearchModel for the widgets: one signal per observed
// property, emitted on the main thread right after that property changed,
// so a column's view repaints only when its own state changed. Reads and
// actions go straight to model().
#pragma once

#include <QObject>
#include <QString>

#include <vector>

#include "app/launcher/search_model.h"

namespace ferrow::app {

class SearchModelObject final : public QObject {
  Q_OBJECT

 public:
  // `model` must outlive this object.
  explicit SearchModelObject(SearchModel& model, QObject* parent = nullptr);

  SearchModel& model() const { return model_; }
  QString query() const { return QString::fromStdString(model_.query()); }
  void setQuery(const QString& text) { model_.setQuery(text.toStdString()); }

 signals:
  void queryChanged();
  void columnChanged(ferrow::app::ColumnID column);
  void selectionChanged();
  void suggestionChanged();
  void focusTokenChanged();
  void loadingChanged(bool anyLoading);
  void noticeChanged();

 private:
  SearchModel& model_;
  std::vector<Subscription> subscriptions_;
};

}  // namespace ferrow::app
