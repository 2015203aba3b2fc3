// Recording fakes of the workspace and the clipboard: what was asked, with
// which path, in order. applicationsFor answers at once from `choices`;
// fail() plays an open failure to the handler.
#pragma once

#include <string>
#include <vector>

#include "app/platform/clipboard.h"
#include "app/platform/workspace.h"

namespace ferrow::app::testing {

class FakeWorkspace final : public Workspace {
 public:
  enum class Kind { kOpenPath, kOpenApplication, kOpenWith, kReveal };
  struct Request {
    Kind kind;
    std::string path;
    std::string app_id;  // kOpenWith only
    bool operator==(const Request&) const = default;
  };

  void openPath(const std::string& path) override { requests.push_back({Kind::kOpenPath, path, {}}); }
  void openApplication(const std::string& path) override {
    requests.push_back({Kind::kOpenApplication, path, {}});
  }
  void openWith(const std::string& path, const std::string& app_id) override {
    requests.push_back({Kind::kOpenWith, path, app_id});
  }
  void applicationsFor(const std::string&, size_t limit,
                       std::function<void(std::vector<AppChoice>)> done) override {
    auto list = choices;
    if (list.size() > limit) list.resize(limit);
    done(std::move(list));
  }
  void reveal(const std::string& path) override { requests.push_back({Kind::kReveal, path, {}}); }
  void setOpenFailureHandler(std::function<void(OpenFailure)> handler) override {
    failureHandler = std::move(handler);
  }

  // What the real workspace does when an open comes to nothing.
  void fail(OpenFailure failure) {
    if (failureHandler) failureHandler(std::move(failure));
  }

  std::vector<Request> requests;
  std::vector<AppChoice> choices;
  std::function<void(OpenFailure)> failureHandler;
};

class FakeClipboard final : public Clipboard {
 public:
  void setText(const QString& text) override { texts.push_back(text.toStdString()); }
  std::vector<std::string> texts;
};

}  // namespace ferrow::app::testing
