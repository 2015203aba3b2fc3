/*
 * Drives the preview in two steps: the window appears at once with just the file's name, and the
 * full content replaces it when the worker has loaded it and the main executor delivers it. Each
 * show takes a new number, which its result must still match on arrival.
 */
#include "app/launcher/quick_look_controller.h"

#include <QWindow>

namespace ferrow::app {

QuickLookController::QuickLookController(Executor& worker, Executor& main, PreviewOptions options)
    : worker_(worker),
      main_(main),
      options_(std::move(options)),
      self_(std::make_shared<QuickLookController*>(this)) {}

QuickLookController::~QuickLookController() = default;

void QuickLookController::setPanel(QWidget* panel) { panel_ = panel; }

void QuickLookController::show(const std::string& path) {
  url_ = path;
  if (!window_) {
    window_ = std::make_unique<PreviewWindow>();
    // Holds the address of the member, not the panel itself, so a panel set or destroyed later is
    // seen correctly.
    window_->onEscape = [panel = &panel_] {
      if (*panel && (*panel)->isVisible()) {
        (*panel)->raise();
        (*panel)->activateWindow();
      }
    };
  }
  const uint64_t request = ++request_;
  PreviewFacts facts;
  facts.name = QString::fromStdString(path.substr(path.find_last_of('/') + 1));
  window_->showLoading(facts);
  if (panel_) {
    window_->winId();  // makes the native window, so that it can name its parent
    if (QWindow* own = window_->windowHandle()) own->setTransientParent(panel_->windowHandle());
  }
  window_->show();
  window_->raise();
  window_->activateWindow();

  // The worker only carries the weak pointer along; it is locked on the main thread, where the
  // controller lives.
  std::weak_ptr<QuickLookController*> weak = self_;
  worker_.post([weak, request, path, options = options_, main = &main_] {
    PreviewContent content = load_preview(path, options);
    main->post([weak, request, content = std::move(content)] {
      if (auto self = weak.lock()) (*self)->deliver(request, content);
    });
  });
}

void QuickLookController::deliver(uint64_t request, const PreviewContent& content) {
  // If a second file is shown while the first loads, result 1 meets request_ == 2 and is dropped.
  if (request != request_ || !window_) return;  // made for an earlier file
  window_->showContent(content);
}

bool QuickLookController::isVisible() const { return window_ && window_->isVisible(); }

void QuickLookController::close() {
  if (window_) window_->close();
}

}  // namespace ferrow::app
