// Shows one file at a time in Ferrow's preview window. The window is made on
// the first show and kept; `url` is the last file shown and is never
// cleared. Loading runs on a worker; a result made for an earlier file is
// dropped. Main thread; the application owns the one controller.
#pragma once

#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>
#include <string>

#include "app/launcher/preview_loader.h"
#include "app/launcher/preview_window.h"
#include "app/platform/executor.h"

namespace ferrow::app {

class QuickLookController {
 public:
  // `worker` reads and decodes, `main` delivers. Both must outlive the
  // controller's requests (a late result does nothing once it is gone).
  QuickLookController(Executor& worker, Executor& main, PreviewOptions options = {});
  ~QuickLookController();
  QuickLookController(const QuickLookController&) = delete;
  QuickLookController& operator=(const QuickLookController&) = delete;

  // The launcher panel: the preview stays above it, and Escape in the
  // preview gives it the focus back when it is shown.
  void setPanel(QWidget* panel);

  // Shows `path` in the window, in front and focused.
  void show(const std::string& path);
  bool isVisible() const;
  void close();

  const std::optional<std::string>& url() const { return url_; }
  // 1 once a file has been shown, else 0.
  int numberOfPreviewItems() const { return url_ ? 1 : 0; }
  // Null before the first show.
  PreviewWindow* window() const { return window_.get(); }

 private:
  void deliver(uint64_t request, const PreviewContent& content);

  Executor& worker_;
  Executor& main_;
  PreviewOptions options_;
  std::optional<std::string> url_;
  std::unique_ptr<PreviewWindow> window_;
  QPointer<QWidget> panel_;
  uint64_t request_ = 0;                           // the latest show's number
  std::shared_ptr<QuickLookController*> self_;     // tasks hold it weakly; main thread only
};

}  // namespace ferrow::app
