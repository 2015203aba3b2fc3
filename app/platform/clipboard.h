// The system clipboard, for copying a result's path. Main thread only.
#pragma once

#include <QString>

namespace ferrow::app {

class Clipboard {
 public:
  virtual ~Clipboard() = default;
  // Replaces the clipboard's contents with `text` as plain text.
  virtual void setText(const QString& text) = 0;
};

// The clipboard of the application's display (the CLIPBOARD selection on
// X11, not the primary selection). Needs a QGuiApplication.
class SystemClipboard final : public Clipboard {
 public:
  void setText(const QString& text) override;
};

}  // namespace ferrow::app
