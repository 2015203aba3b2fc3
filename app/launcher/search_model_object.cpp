/*
 * Subscribes in the constructor to what the model publishes and re-emits each change as a signal.
 * Apart from the column's ID and the loading flag the signals carry no value, so a slot reads the
 * new state back through model().
 */
#include "app/launcher/search_model_object.h"

namespace ferrow::app {

SearchModelObject::SearchModelObject(SearchModel& model, QObject* parent) : QObject(parent), model_(model) {
  subscriptions_.push_back(model_.observeQuery([this](const std::string&) { emit queryChanged(); }));
  for (ColumnID c : kAllColumns) {
    // `c` is captured by value because the loop variable is gone when the observer runs.
    subscriptions_.push_back(model_.observeColumn(c, [this, c](const ColumnState&) { emit columnChanged(c); }));
  }
  subscriptions_.push_back(model_.observeSelection([this](const auto&) { emit selectionChanged(); }));
  subscriptions_.push_back(model_.observeSuggestion([this](const auto&) { emit suggestionChanged(); }));
  subscriptions_.push_back(model_.observeFocusToken([this](const int64_t&) { emit focusTokenChanged(); }));
  subscriptions_.push_back(model_.observeLoading([this](const bool& loading) { emit loadingChanged(loading); }));
  subscriptions_.push_back(model_.observeNotice([this](const auto&) { emit noticeChanged(); }));
}

}  // namespace ferrow::app
