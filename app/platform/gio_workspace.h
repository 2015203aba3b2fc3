// The workspace over GIO and the session bus: default applications from the
// desktop's MIME associations (mimeapps.list), launches with the file as one
// argument built from the entry's Exec line without a shell, and
// org.freedesktop.FileManager1 for revealing (the folder opened with its
// default application when no file manager answers). Never xdg-open or a
// desktop's opener, which may run desktop entries and programs. A type with
// no application and a launch that fails are reported, the failure with
// GLib's message.
#pragma once

#include <QDBusConnection>

#include <memory>
#include <string>

#include "app/platform/executor.h"
#include "app/platform/workspace.h"

namespace ferrow::app {

// How a found file of a given content type is opened.
enum class OpenRoute {
  kDefault,  // with its type's default application
  kAsText,   // a desktop entry, program or script that is text: with the text/plain default
  kReveal,   // any other program: shown in the file manager, never run
};
OpenRoute route_for_content_type(const std::string& content_type);

class GioWorkspace final : public Workspace {
 public:
  // Lives on the main thread. `worker` runs everything that reads the disk
  // or starts a process; `main` delivers answers. FileManager1 is asked on
  // `bus`. Both executors must outlive every request (tasks hold no pointer
  // to this object and do nothing once it is gone).
  GioWorkspace(Executor& worker, Executor& main, QDBusConnection bus);
  ~GioWorkspace() override;

  void openPath(const std::string& path) override;
  void openApplication(const std::string& path) override;
  void openWith(const std::string& path, const AppChoice& app) override;
  void applicationsFor(const std::string& path, size_t limit,
                       std::function<void(std::vector<AppChoice>)> done) override;
  void reveal(const std::string& path) override;
  void checkPresent(const std::string& path, std::function<void(bool)> done) override;
  void setOpenFailureHandler(std::function<void(OpenFailure)> handler) override;

  // How long FileManager1 may take before the folder is opened instead.
  static constexpr int kRevealTimeoutMs = 10'000;

 private:
  struct State;
  // Functions for worker tasks that reveal a path, and report a failure to
  // the handler, on the main thread while this object lives.
  std::function<void(std::string)> revealLater() const;
  std::function<void(OpenFailure)> reportLater() const;

  std::shared_ptr<State> state_;
};

}  // namespace ferrow::app
