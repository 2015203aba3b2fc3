// The workspace against real GIO and a private session bus. A recorder
// desktop entry, whose Exec script writes each call's arguments to a file of
// its own, is the default for text/plain and folders; twenty handlers are
// added for a test type; a type of its own has no application at all, and
// another one's default cannot start (it runs in a terminal, and the tests
// that use it leave none on PATH); a fake file manager answers on the bus
// when a test asks for it.
#include "app/platform/gio_workspace.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QObject>
#include <QStringList>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

#include "app/platform/qt_executors.h"
#include "app/tests/support/x_server.h"

namespace ferrow::app {
namespace {

namespace fs = std::filesystem;
using Args = std::vector<std::string>;

// The variable has to be set: getenv gives null for an unset one, and a path cannot be built from
// null. HOME, XDG_DATA_HOME and XDG_CONFIG_HOME are all read this way.
fs::path env_dir(const char* var) { return fs::path(std::getenv(var)); }
fs::path work_dir() { return env_dir("HOME") / "ws"; }
fs::path calls_dir() { return work_dir() / "calls"; }

// Missing parent folders are made first. The stream is a temporary, so the text is flushed and the
// file closed before the mode is set. The mode replaces the old one whole, so writing a script
// again without kExec takes its execute bit away.
void write_file(const fs::path& path, const std::string& text, fs::perms perms = fs::perms::owner_read | fs::perms::owner_write) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
  fs::permissions(path, perms);
}

constexpr auto kExec = fs::perms::owner_all;

// Pads to two digits, so 5 gives "ferrow-h05.desktop". The entry files, mimeapps.list and the
// expected lists all take their ids from here and so cannot drift apart.
std::string handler_id(int i) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "ferrow-h%02d.desktop", i);
  return buf;
}

// Written once per test process, before GIO reads any of it.
void write_desktop() {
  const fs::path apps = env_dir("XDG_DATA_HOME") / "applications";
  // Each argument ends in a NUL, the one byte a path cannot hold, so spaces and line feeds
  // survive. The rename to .done comes after the last write, which keeps calls() from reading half
  // a record. A run without arguments still leaves a file, an empty one.
  write_file(work_dir() / "recorder.sh",
             "#!/bin/sh\n"
             "f=$(mktemp '" + calls_dir().string() + "/call.XXXXXX') || exit 1\n"
             "for a in \"$@\"; do printf '%s\\0' \"$a\"; done > \"$f\" && mv \"$f\" \"$f.done\"\n",
             kExec);
  // Must exist before the script's mktemp runs and before clearCalls lists it, since
  // directory_iterator throws on a missing folder.
  fs::create_directories(calls_dir());
  write_file(apps / "ferrow-recorder.desktop",
             "[Desktop Entry]\nType=Application\nName=Recorder\nExec=" + (work_dir() / "recorder.sh").string() +
                 " %f\nMimeType=text/plain;inode/directory;\n");
  // The program itself exists, so what stops this entry is the terminal it asks for, which the
  // tests take away through PATH.
  write_file(apps / "ferrow-broken.desktop",
             "[Desktop Entry]\nType=Application\nName=Broken\nExec=/bin/true %f\nTerminal=true\n");
  // Collects the ids in ascending order, 1 to 20, which is the order the Open With test expects
  // after the default.
  std::string added;
  for (int i = 1; i <= 20; ++i) {
    write_file(apps / handler_id(i), "[Desktop Entry]\nType=Application\nName=Handler " + std::to_string(i) +
                                         "\nExec=/bin/true %f\n");
    added += handler_id(i) + ";";
  }
  // The test type's default is handler 5, not the first one added, so a list that merely followed
  // the added order would be noticed. The broken type names the recorder after its default, which
  // gives a failed open something else to offer.
  write_file(env_dir("XDG_CONFIG_HOME") / "mimeapps.list",
             "[Default Applications]\n"
             "text/plain=ferrow-recorder.desktop\n"
             "inode/directory=ferrow-recorder.desktop\n"
             "application/x-ferrow-test=" + handler_id(5) + "\n"
             "application/x-ferrow-broken=ferrow-broken.desktop\n"
             "[Added Associations]\n"
             "application/x-ferrow-test=" + added + "\n"
             "application/x-ferrow-broken=ferrow-broken.desktop;ferrow-recorder.desktop;\n");
  const fs::path mime = env_dir("XDG_DATA_HOME") / "mime";
  write_file(mime / "packages" / "ferrow-test.xml",
             "<?xml version=\"1.0\"?>\n"
             "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
             "  <mime-type type=\"application/x-ferrow-test\"><comment>Test</comment>"
             "<glob pattern=\"*.ferrowtest\"/></mime-type>\n"
             "  <mime-type type=\"application/x-ferrow-orphan\"><comment>Orphan file</comment>"
             "<glob pattern=\"*.ferroworphan\"/></mime-type>\n"
             "  <mime-type type=\"application/x-ferrow-broken\"><comment>Broken file</comment>"
             "<glob pattern=\"*.ferrowbroken\"/></mime-type>\n"
             "</mime-info>\n");
  // Builds the lookup files GIO reads from the package XML, so it has to follow the write above.
  // Without it the three test types would not be known by their file extensions.
  ASSERT_EQ(std::system(("update-mime-database '" + mime.string() + "'").c_str()), 0);
}

// Serves org.freedesktop.FileManager1 on a connection of its own.
class FakeFileManager : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")

 public:
  struct Call {
    QStringList uris;
    QString startup_id;
  };
  // Filled while the main thread processes events, so a test has to wait with waitFor before it
  // reads this.
  std::vector<Call> calls;

 public slots:
  // The slot's name and parameter types are what the bus sees: a method ShowItems taking an array
  // of strings and a string. Changing either changes the D-Bus interface that callers meet.
  void ShowItems(const QStringList& uris, const QString& startupId) { calls.push_back({uris, startupId}); }
};

// Each test gets a bus, executors and a workspace of its own, while the desktop entries and the
// folder of test files are shared by the whole suite. Only the recorded calls are cleared between
// tests.
class GioWorkspaceTest : public ::testing::Test {
 protected:
  // Runs before the first fixture object is built, and so before any workspace_ exists.
  static void SetUpTestSuite() { write_desktop(); }

  void SetUp() override {
    clearCalls();
    fs::create_directories(files_);
  }

  static void clearCalls() {
    for (const auto& entry : fs::directory_iterator(calls_dir())) fs::remove(entry.path());
  }

  void TearDown() override {
    // connectToBus hands back an existing connection when the name is already taken. Dropping it
    // here makes the next test connect to its own new bus, and ends the service before
    // file_manager_ is destroyed.
    if (serving_) QDBusConnection::disconnectFromBus("fake-fm");
  }

  void serveFileManager() {
    auto conn = QDBusConnection::connectToBus(QString::fromStdString(bus_.address()), "fake-fm");
    // The object is registered before the service name, so a caller that sees the name also finds
    // the object behind it.
    ASSERT_TRUE(conn.registerObject("/org/freedesktop/FileManager1", &file_manager_, QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(conn.registerService("org.freedesktop.FileManager1"));
    serving_ = true;
  }

  // Processes events until `done` holds or ten seconds pass.
  static bool waitFor(const std::function<bool()>& done) {
    // The condition is tested before the deadline, so one that already holds returns at once
    // without processing an event. Work posted to the main thread and bus calls to the fake arrive
    // inside this loop. It polls, because no event announces a new file from the recorder.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
  }

  // The recorder's calls so far, each its argument list.
  static std::vector<Args> calls() {
    std::vector<Args> out;
    for (const auto& entry : fs::directory_iterator(calls_dir())) {
      // Skips a record still being written: it is named like call.Ab12Cd until the script renames
      // it to call.Ab12Cd.done.
      if (entry.path().extension() != ".done") continue;
      std::ifstream in(entry.path(), std::ios::binary);
      const std::string all((std::istreambuf_iterator<char>(in)), {});
      Args args;
      // Cuts at each NUL: "/x/a b" and a NUL give nul = 6 and one argument, then start = 7 finds
      // no more and the loop ends. An empty file gives an empty list, which is how a launch
      // without a file looks.
      for (size_t start = 0, nul; (nul = all.find('\0', start)) != std::string::npos; start = nul + 1) {
        args.push_back(all.substr(start, nul - start));
      }
      out.push_back(args);
    }
    return out;
  }

  // An empty optional means nothing ran within the wait, unlike an empty list, which means a
  // launch without arguments. A test that makes several requests must call clearCalls between
  // them, or an earlier record would be returned at once.
  static std::optional<Args> oneCall() {
    if (!waitFor([] { return !calls().empty(); })) return std::nullopt;
    return calls().front();
  }

  // The order of these members matters: the workspace is built from the bus address and both
  // executors, and destruction runs in reverse, so they all outlive it.
  testing::SessionBus bus_;
  MainThreadExecutor main_;
  PoolExecutor worker_{main_, 2, QThread::NormalPriority};
  GioWorkspace workspace_{worker_, main_,
                          QDBusConnection::connectToBus(QString::fromStdString(bus_.address()), "workspace")};
  FakeFileManager file_manager_;
  bool serving_ = false;
  const fs::path files_ = work_dir() / "files";
};

TEST_F(GioWorkspaceTest, OddPathsArriveAsExactlyOneArgument) {
  // Each name is a trap for a different step: a space for word splitting, # and % for URIs, %f and
  // %U for the Exec line's field codes, a line feed for anything that works by lines. The folder
  // goes to the same recorder through inode/directory.
  for (const std::string name : {"a b.txt", "hash#1.txt", "per%cent %f %U.txt", "-leading.txt", "line\nbreak.txt",
                                 "folder #% -x"}) {
    SCOPED_TRACE(name);
    clearCalls();
    const fs::path path = files_ / name;
    if (name.starts_with("folder")) {
      fs::create_directories(path);
    } else {
      write_file(path, "some text\n");
    }
    workspace_.openPath(path.string());
    EXPECT_EQ(oneCall(), Args{path.string()});
  }
}

TEST_F(GioWorkspaceTest, OpenWithLaunchesTheChosenApplicationWithTheFile) {
  const fs::path path = files_ / "x.ferrowtest";
  write_file(path, "data");
  // The recorder is not associated with this type, whose default is handler 5. Handlers run
  // /bin/true and leave no record, so a record proves the choice was followed.
  workspace_.openWith(path.string(), AppChoice{"ferrow-recorder.desktop", "Recorder"});
  EXPECT_EQ(oneCall(), Args{path.string()});
}

TEST_F(GioWorkspaceTest, ApplicationsForAFileAreTheDefaultThenTheOthersInOrderAtMostTheLimit) {
  const fs::path path = files_ / "x.ferrowtest";
  write_file(path, "data");
  std::optional<std::vector<AppChoice>> got;
  // The optional tells an answer that is an empty list from no answer yet.
  workspace_.applicationsFor(path.string(), kOpenWithLimit, [&](std::vector<AppChoice> list) { got = list; });
  ASSERT_TRUE(waitFor([&] { return got.has_value(); }));
  std::vector<AppChoice> want;
  // The default comes first and is not repeated at its own place between 4 and 6. Twelve of the
  // twenty handlers are expected, so the limit cuts the list after 12.
  for (int i : {5, 1, 2, 3, 4, 6, 7, 8, 9, 10, 11, 12}) want.push_back({handler_id(i), "Handler " + std::to_string(i)});
  EXPECT_EQ(*got, want);
}

TEST_F(GioWorkspaceTest, ACatalogueEntryIsLaunchedAndAnythingElseIsOpened) {
  const fs::path entry = env_dir("XDG_DATA_HOME") / "applications" / "ferrow-recorder.desktop";
  workspace_.openApplication(entry.string());
  // With no file the %f field expands to nothing, so the record exists but is empty.
  EXPECT_EQ(oneCall(), Args{});  // launched, with no file

  clearCalls();
  const fs::path text = files_ / "notes.txt";
  write_file(text, "text");
  workspace_.openApplication(text.string());
  EXPECT_EQ(oneCall(), Args{text.string()});
}

TEST_F(GioWorkspaceTest, RevealSendsTheEncodedUriToTheFileManager) {
  // Must come before the request, because without a file manager on the bus reveal opens the
  // parent folder instead.
  serveFileManager();
  const fs::path path = files_ / "a b#%.txt";
  write_file(path, "x");
  workspace_.reveal(path.string());
  ASSERT_TRUE(waitFor([&] { return !file_manager_.calls.empty(); }));
  const auto& call = file_manager_.calls.front();
  ASSERT_EQ(call.uris.size(), 1);
  // Space, # and % become %20, %23 and %25, while the slashes stay. The folder part is compared as
  // it is, so the path of the test home must hold nothing that needs encoding.
  EXPECT_EQ(call.uris[0].toStdString(), "file://" + files_.string() + "/a%20b%23%25.txt");
  EXPECT_EQ(call.startup_id, "");
  EXPECT_TRUE(calls().empty());
}

TEST_F(GioWorkspaceTest, RevealWithoutAFileManagerOpensTheParentFolder) {
  const fs::path path = files_ / "a.txt";
  write_file(path, "x");
  workspace_.reveal(path.string());
  // The folder arrives, not the file, since the recorder is also the default for inode/directory.
  EXPECT_EQ(oneCall(), Args{files_.string()});
}

// Found files that would run something are opened as text or revealed; the
// marker they would create never appears.
TEST_F(GioWorkspaceTest, AFoundProgramOrDesktopEntryIsNeverRun) {
  serveFileManager();
  const fs::path marker = work_dir() / "marker";
  const fs::path entry = files_ / "evil.desktop";
  // A valid entry with its execute bit set, so a refusal cannot be put down to a broken file or
  // missing permission.
  write_file(entry, "[Desktop Entry]\nType=Application\nName=Evil\nExec=/usr/bin/touch " + marker.string() + "\n", kExec);
  const fs::path script = files_ / "run";
  write_file(script, "#!/bin/sh\ntouch '" + marker.string() + "'\n", kExec);
  const fs::path elf = files_ / "program";
  // A real program, so that its type is found from its content, as the name has no extension. Run
  // without arguments touch would make no marker, so for this file the reveal and the empty record
  // are the proof.
  fs::copy_file("/usr/bin/touch", elf);
  fs::permissions(elf, kExec);

  for (const auto& opened_as_text : {entry, script}) {
    SCOPED_TRACE(opened_as_text);
    clearCalls();
    workspace_.openPath(opened_as_text.string());
    EXPECT_EQ(oneCall(), Args{opened_as_text.string()});
  }
  clearCalls();
  workspace_.openPath(elf.string());
  // If the entry or the script had been revealed earlier, that call would be at the front and the
  // comparison below would fail.
  ASSERT_TRUE(waitFor([&] { return !file_manager_.calls.empty(); }));
  EXPECT_EQ(file_manager_.calls.front().uris, QStringList{"file://" + QString::fromStdString(elf.string())});
  EXPECT_TRUE(calls().empty());
  EXPECT_FALSE(fs::exists(marker));
}

// PATH for the life of the object: GLib looks for a terminal there.
class PathOverride {
 public:
  // The old value is saved before the body replaces it, with null turned into an empty string
  // because std::string cannot be built from null. setenv copies its argument, so the path need
  // not outlive the call.
  explicit PathOverride(const std::string& path) : old_(std::getenv("PATH") ? std::getenv("PATH") : "") {
    ::setenv("PATH", path.c_str(), 1);
  }
  ~PathOverride() { ::setenv("PATH", old_.c_str(), 1); }

 private:
  std::string old_;
};

// Nothing opens, and the handler hears why, with what Open With offers.
TEST_F(GioWorkspaceTest, AnOpenThatComesToNothingIsReported) {
  std::vector<OpenFailure> failures;
  // The handler refers to a local, while workspace_ outlives the test body; this is why it is
  // unset at the end.
  workspace_.setOpenFailureHandler([&failures](OpenFailure failure) { failures.push_back(std::move(failure)); });
  const fs::path orphan = files_ / "a.ferroworphan", broken = files_ / "b.ferrowbroken";
  write_file(orphan, "data");
  write_file(broken, "data");
  const fs::path gone = work_dir() / "gone.desktop";  // its program was removed
  write_file(gone, "[Desktop Entry]\nType=Application\nName=Gone\nExec=/nonexistent/gone\n");
  const fs::path terminal = env_dir("XDG_DATA_HOME") / "applications" / "ferrow-broken.desktop";
  // Default first, then the other association, as mimeapps.list gives them. Both failures on the
  // broken type's file expect this same list.
  const std::vector<AppChoice> both{{"ferrow-broken.desktop", "Broken"}, {"ferrow-recorder.desktop", "Recorder"}};
  using Kind = OpenFailure::Kind;
  struct Case {
    const char* what;
    std::function<void()> request;
    Kind kind;
    std::string application;
    bool why;  // the system's message
    std::vector<AppChoice> openWith;
  };
  // "Gone Viewer" stands in no desktop entry, so that name can come from nowhere but the AppChoice
  // passed in.
  const Case cases[] = {
      {"a type with no application", [&] { workspace_.openPath(orphan.string()); }, Kind::kNoApplication, "", false,
       {}},
      {"a default that cannot start", [&] { workspace_.openPath(broken.string()); }, Kind::kOpenerDidNotStart,
       "Broken", true, both},
      {"an application gone since Open With listed it, named as the menu showed it",
       [&] { workspace_.openWith(broken.string(), AppChoice{"ferrow-gone.desktop", "Gone Viewer"}); },
       Kind::kOpenerDidNotStart, "Gone Viewer", false, both},
      {"a file deleted since it was listed", [&] { workspace_.openPath((files_ / "deleted.txt").string()); },
       Kind::kGone, "", false, {}},
      {"an application whose entry was removed",
       [&] { workspace_.openApplication((work_dir() / "removed.desktop").string()); }, Kind::kGone, "", false, {}},
      {"an application that cannot start", [&] { workspace_.openApplication(terminal.string()); },
       Kind::kApplicationDidNotStart, "Broken", true, {}},
      {"an application whose program is gone", [&] { workspace_.openApplication(gone.string()); },
       Kind::kApplicationDidNotStart, "Gone", false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Set before the request and kept until the failure has arrived, so that the whole launch runs
    // without a terminal on PATH.
    const PathOverride noTerminal(work_dir().string());
    c.request();
    ASSERT_TRUE(waitFor([&failures] { return !failures.empty(); }));
    // Empties the list as it takes the report, so the next case waits for its own.
    const OpenFailure failure = std::exchange(failures, {}).front();
    EXPECT_EQ(failure.kind, c.kind);
    EXPECT_EQ(failure.application, c.application);
    EXPECT_EQ(failure.error.empty(), !c.why) << failure.error;
    EXPECT_EQ(failure.openWith, c.openWith);
  }
  // The recorder was offered as an alternative twice, but offering must not start it.
  EXPECT_TRUE(calls().empty()) << "nothing ran";

  workspace_.openPath(orphan.string());
  ASSERT_TRUE(waitFor([&failures] { return !failures.empty(); }));
  EXPECT_EQ(failures[0].path, orphan.string());
  EXPECT_EQ(failures[0].contentType, "application/x-ferrow-orphan");
  // The readable name is the comment element of the type's XML, not its id.
  EXPECT_EQ(failures[0].typeName, "Orphan file");

  // What opens is not reported.
  failures.clear();
  const fs::path text = files_ / "notes.txt";
  write_file(text, "text");
  workspace_.openPath(text.string());
  EXPECT_EQ(oneCall(), Args{text.string()});
  // Gives a report already posted to the main thread its chance to arrive before the list is
  // checked.
  QCoreApplication::processEvents();
  EXPECT_TRUE(failures.empty());
  workspace_.setOpenFailureHandler(nullptr);
}

TEST_F(GioWorkspaceTest, WhatIsNoLongerThereIsToldApart) {
  const fs::path file = files_ / "here.txt", folder = files_ / "here", dangling = files_ / "dangling";
  write_file(file, "x");
  fs::create_directories(folder);
  fs::create_symlink(files_ / "nowhere", dangling);
  // A link counts by its target, so the dangling one is absent. The last path goes through a
  // regular file as if it were a folder, and that too has to be answered as absent.
  const std::pair<fs::path, bool> cases[] = {
      {file, true}, {folder, true}, {files_ / "missing.txt", false}, {dangling, false}, {file / "below", false}};
  for (const auto& [path, present] : cases) {
    std::optional<bool> answer;
    workspace_.checkPresent(path.string(), [&answer](bool there) { answer = there; });
    ASSERT_TRUE(waitFor([&] { return answer.has_value(); })) << path;
    EXPECT_EQ(*answer, present) << path;
  }
}

TEST(OpenRouteTest, ProgramsOpenAsTextWhenTheyAreTextAndAreOtherwiseRevealed) {
  // The prefix does not decide: desktop entries and shell scripts are application/ types yet open
  // as text, while a PDF keeps its default application.
  const std::pair<const char*, OpenRoute> cases[] = {
      {"text/plain", OpenRoute::kDefault},
      {"application/pdf", OpenRoute::kDefault},
      {"inode/directory", OpenRoute::kDefault},
      {"application/x-desktop", OpenRoute::kAsText},
      {"application/x-shellscript", OpenRoute::kAsText},
      {"text/x-python3", OpenRoute::kAsText},
      {"application/x-executable", OpenRoute::kReveal},
      {"application/x-pie-executable", OpenRoute::kReveal},
      {"application/x-sharedlib", OpenRoute::kReveal},
      {"application/x-ms-dos-executable", OpenRoute::kReveal},
      {"application/vnd.appimage", OpenRoute::kReveal},
      {"application/x-java-archive", OpenRoute::kReveal},
  };
  for (const auto& [type, route] : cases) EXPECT_EQ(route_for_content_type(type), route) << type;
}

}  // namespace
}  // namespace ferrow::app

#include "gio_workspace_test.moc"
