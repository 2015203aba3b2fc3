// Destructive or far-reaching actions are confirmed in an alert first: a
// title, a message, the action's button and "Cancel". The tabs take the
// way to ask as a parameter, so that tests can answer for the user.
#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace ferrow::app {

struct Confirmation {
  QString title;    // shown as they are: already in the user's language
  QString message;
  QString action;
  bool destructive = false;
};

// True when the user chose the action; false for Cancel or closing the alert.
using Confirm = std::function<bool(QWidget* parent, const Confirmation& confirmation)>;

// A modal alert over `parent`'s window; Escape is Cancel.
bool confirmInAlert(QWidget* parent, const Confirmation& confirmation);

}  // namespace ferrow::app
