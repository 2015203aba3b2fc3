// What the launcher asks of the desktop for a result: open it, open it with
// another application, list the applications that can open it, and show it
// in the file manager. Every request is fire-and-forget from the main
// thread: it returns at once, anything that reads the disk runs on a worker
// (the panel is dismissed all the same), and an open that finds no
// application, or whose application does not start, is told afterwards to
// the handler of open failures, as is an open of something no longer there.
//
// No request ever runs a file that a search found: only a desktop entry of
// the application catalogue is launched (openApplication). A found desktop
// entry, program or script opens as text when it is text and is shown in the
// file manager otherwise.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace ferrow::app {

// An application that can open a file.
struct AppChoice {
  std::string id;    // desktop file ID ("org.example.Editor.desktop")
  std::string name;  // display name

  bool operator==(const AppChoice&) const = default;
};

// The Open With menu offers at most this many applications.
inline constexpr size_t kOpenWithLimit = 12;

// An open request that came to nothing.
struct OpenFailure {
  enum class Kind {
    kNoApplication,           // nothing on the computer opens the file's type
    kOpenerDidNotStart,       // the application chosen for the file failed to start
    kApplicationDidNotStart,  // a catalogue application failed to start
    kNoFileManager,           // nothing shows the file of a reveal: no application opens folders
    kGone,                    // the file, or the application's desktop entry, is no longer there
  };
  Kind kind = Kind::kNoApplication;
  std::string path{};         // the file (also of a reveal), or the application's desktop entry
  std::string contentType{};  // the type an application was looked for ("application/zip")
  std::string typeName{};     // that type as the desktop names it ("Zip archive")
  std::string application{};  // the application that did not start
  std::string error{};        // why, in the system's words; may be empty
  std::vector<AppChoice> openWith{};  // what Open With offers for the file now
};

class Workspace {
 public:
  virtual ~Workspace() = default;

  // A file or folder with its type's default application.
  virtual void openPath(const std::string& path) = 0;
  // Launches the catalogue's application whose desktop entry is at `path`;
  // anything that is no readable desktop entry goes to openPath.
  virtual void openApplication(const std::string& path) = 0;
  // The file at `path` with `app`, one of applicationsFor(); a failure names
  // it as the menu did, also when it is no longer installed.
  virtual void openWith(const std::string& path, const AppChoice& app) = 0;
  // The applications that can open the file, its type's default first, at
  // most `limit`; `done` runs on the main thread.
  virtual void applicationsFor(const std::string& path, size_t limit,
                               std::function<void(std::vector<AppChoice>)> done) = 0;
  // Shows the file manager with the item selected, or at least its folder.
  virtual void reveal(const std::string& path) = 0;
  // Whether anything is still at `path` (a link to nothing is not there;
  // what cannot be read is); `done` runs on the main thread.
  virtual void checkPresent(const std::string& path, std::function<void(bool present)> done) = 0;

  // `handler` is told of every open failure from now on, on the main thread;
  // none stops that. The launcher sets it, and clears it when it goes.
  virtual void setOpenFailureHandler(std::function<void(OpenFailure)> handler) = 0;
};

}  // namespace ferrow::app
