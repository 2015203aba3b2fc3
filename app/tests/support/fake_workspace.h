// Recording fakes of the workspace and the clipboard: what was asked, with
// which path, in order. applicationsFor answers at once from `choices`, and
// checkPresent from `missing`; fail() plays an open failure to the handler.
#pragma once

#include <set>
#include <string>
#include <utility>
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
  void openWith(const std::string& path, const AppChoice& app) override {
    requests.push_back({Kind::kOpenWith, path, app.id});
  }
  void applicationsFor(const std::string&, size_t limit,
                       std::function<void(std::vector<AppChoice>)> done) override {
    auto list = choices;
    if (list.size() > limit) list.resize(limit);
    done(std::move(list));
  }
  void reveal(const std::string& path) override { requests.push_back({Kind::kReveal, path, {}}); }
  void checkPresent(const std::string& path, std::function<void(bool)> done) override {
    if (!holdChecks) {
      done(!missing.contains(path));
      return;
    }
    heldChecks.push_back([this, path, done = std::move(done)] { done(!missing.contains(path)); });
  }
  // Answers the checks held while `holdChecks` was set, as `missing` is now.
  void answerHeldChecks() {
    for (auto& answer : std::exchange(heldChecks, {})) answer();
  }
  void setOpenFailureHandler(std::function<void(OpenFailure)> handler) override {
    failureHandler = std::move(handler);
  }

  // What the real workspace does when an open comes to nothing.
  void fail(OpenFailure failure) {
    if (failureHandler) failureHandler(std::move(failure));
  }

  std::vector<Request> requests;
  std::vector<AppChoice> choices;
  std::set<std::string> missing;  // paths no longer there
  bool holdChecks = false;        // checkPresent answers only when told
  std::vector<std::function<void()>> heldChecks;
  std::function<void(OpenFailure)> failureHandler;
};

class FakeClipboard final : public Clipboard {
 public:
  void setText(const QString& text) override { texts.push_back(text.toStdString()); }
  std::vector<std::string> texts;
};

}  // namespace ferrow::app::testing
