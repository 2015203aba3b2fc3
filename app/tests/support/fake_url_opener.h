// An opener that records each address and holds its completion until the
// test answers it, so a test sees what is asked before and after an answer.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/platform/url_opener.h"

namespace ferrow::app::testing {

class FakeUrlOpener final : public UrlOpener {
 public:
  void open(std::string url, Completion done) override;

  // Every address asked for, in order.
  const std::vector<std::string>& opened() const { return opened_; }
  // Answers the i-th request (none: it opened). Each is answered at most once.
  void complete(size_t i, std::optional<UrlOpenError> error = std::nullopt);

 private:
  std::vector<std::string> opened_;
  std::vector<Completion> pending_;
};

}  // namespace ferrow::app::testing
