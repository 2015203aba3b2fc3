// Opening an address (a settings page, a web page, a mail draft) in the
// application the desktop chose for its scheme.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "app/platform/executor.h"

namespace ferrow::app {

// Why an address did not open.
struct UrlOpenError {
  bool noApplication = false;  // nothing on the computer opens its scheme (no mail program, no browser)
  std::string message{};       // in the system's words

  bool operator==(const UrlOpenError&) const = default;
};

class UrlOpener {
 public:
  // Runs once, on any thread: none when an application took the address,
  // else why nothing opened.
  using Completion = std::move_only_function<void(std::optional<UrlOpenError> error)>;

  virtual ~UrlOpener() = default;
  // Returns at once; the opening goes on asynchronously.
  virtual void open(std::string url, Completion done) = 0;
};

// GIO's default handler for the address's scheme, started directly (no
// shell sees the address). A scheme that nothing handles is an error, unlike
// the toolkit's own opener, which answers success for it.
class GioUrlOpener final : public UrlOpener {
 public:
  // The look-up reads the desktop's application files and the launch starts
  // a process, so both run on `worker`, which must outlive the opener's
  // work; `done` runs there too.
  explicit GioUrlOpener(Executor& worker) : worker_(worker) {}

  void open(std::string url, Completion done) override;

  // The look-up and launch on the calling thread.
  static std::optional<UrlOpenError> openNow(const std::string& url);

 private:
  Executor& worker_;
};

}  // namespace ferrow::app
