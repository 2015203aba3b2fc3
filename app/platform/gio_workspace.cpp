#include "app/platform/gio_workspace.h"

// GIO names a struct member `signals`, which Qt defines as a keyword.
#pragma push_macro("signals")
#undef signals
#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>
#pragma pop_macro("signals")

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QObject>
#include <QUrl>

#include <filesystem>
#include <memory>

#include "app/platform/desktop_entry_file.h"

namespace ferrow::app {
namespace {

struct GObjectUnref {
  void operator()(gpointer p) const { g_object_unref(p); }
};
template <class T>
using GPtr = std::unique_ptr<T, GObjectUnref>;

// Desktop entries and programs: a found file of one of these kinds (or a
// kind of them, as scripts are of application/x-executable) is never run.
constexpr const char* kProgramTypes[] = {
    "application/x-desktop",           "application/x-executable",
    "application/x-sharedlib",         "application/x-pie-executable",
    "application/x-ms-dos-executable", "application/x-msi",
    "application/x-java-archive",      "application/vnd.appimage",
};

// The content type GIO gives the file: from its name, and for a regular file
// from its first bytes too (a FIFO or device is typed by its status alone).
std::string content_type_of(GFile* file) {
  GPtr<GFileInfo> info(g_file_query_info(file, G_FILE_ATTRIBUTE_STANDARD_CONTENT_TYPE,
                                         G_FILE_QUERY_INFO_NONE, nullptr, nullptr));
  if (!info) return {};
  const char* type = g_file_info_get_content_type(info.get());
  return type ? type : "";
}

void launch(GAppInfo* app, GFile* file) {
  if (!app) return;
  GList one = {file, nullptr, nullptr};
  g_app_info_launch(app, file ? &one : nullptr, nullptr, nullptr);
}

void launch_default_for_type(const char* type, GFile* file) {
  GPtr<GAppInfo> app(g_app_info_get_default_for_type(type, FALSE));
  launch(app.get(), file);
}

void open_folder(const std::string& folder) {
  GPtr<GFile> file(g_file_new_for_path(folder.c_str()));
  launch_default_for_type("inode/directory", file.get());
}

std::string parent_folder(const std::string& path) {
  const auto parent = std::filesystem::path(path).parent_path();
  return parent.empty() ? std::string(1, '/') : parent.string();
}

std::vector<AppChoice> applications_for(const std::string& path, size_t limit) {
  GPtr<GFile> file(g_file_new_for_path(path.c_str()));
  const std::string type = content_type_of(file.get());
  std::vector<AppChoice> out;
  if (type.empty()) return out;
  auto add = [&](GAppInfo* app) {
    const char* id = g_app_info_get_id(app);
    if (!id || out.size() >= limit) return;
    for (const auto& have : out) {
      if (have.id == id) return;
    }
    const char* name = g_app_info_get_display_name(app);
    out.push_back({id, name ? name : id});
  };
  if (GPtr<GAppInfo> def{g_app_info_get_default_for_type(type.c_str(), FALSE)}) add(def.get());
  GList* all = g_app_info_get_all_for_type(type.c_str());
  for (GList* l = all; l; l = l->next) add(G_APP_INFO(l->data));
  g_list_free_full(all, g_object_unref);
  return out;
}

}  // namespace

OpenRoute route_for_content_type(const std::string& content_type) {
  for (const char* program : kProgramTypes) {
    if (g_content_type_is_a(content_type.c_str(), program)) {
      return g_content_type_is_a(content_type.c_str(), "text/plain") ? OpenRoute::kAsText : OpenRoute::kReveal;
    }
  }
  return OpenRoute::kDefault;
}

// Main thread only: tasks on the worker never hold it, so it is destroyed
// where it was made.
struct GioWorkspace::State {
  Executor& worker;
  Executor& main;
  QDBusConnection bus;
  std::unique_ptr<QObject> context = std::make_unique<QObject>();  // ends reply handling with us

  void reveal(const std::string& path);
};

void GioWorkspace::State::reveal(const std::string& path) {
  const QString uri = QUrl::fromLocalFile(QString::fromStdString(path)).toString(QUrl::FullyEncoded);
  auto message = QDBusMessage::createMethodCall("org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                                                "org.freedesktop.FileManager1", "ShowItems");
  message << QStringList{uri} << QString();
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(message, kRevealTimeoutMs), context.get());
  const std::string folder = parent_folder(path);
  Executor* work = &worker;
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished, context.get(),
                   [work, folder](QDBusPendingCallWatcher* w) {
                     w->deleteLater();
                     if (w->isError()) work->post([folder] { open_folder(folder); });
                   });
}

namespace {

// Worker. `reveal` hands a path back to the main thread for revealing.
void open_found(const std::string& path, const std::function<void(std::string)>& reveal) {
  GPtr<GFile> file(g_file_new_for_path(path.c_str()));
  const std::string type = content_type_of(file.get());
  if (type.empty()) return;  // gone or unreadable
  switch (route_for_content_type(type)) {
    case OpenRoute::kDefault:
      launch_default_for_type(type.c_str(), file.get());
      break;
    case OpenRoute::kAsText:
      launch_default_for_type("text/plain", file.get());
      break;
    case OpenRoute::kReveal:
      reveal(path);
      break;
  }
}

// Worker. The catalogue's desktop entry at `path`, read by us so that no
// FIFO or huge file is ever opened as one; nothing when it is none.
GPtr<GAppInfo> catalogue_application(const std::string& path) {
  const auto keys = load_desktop_entry(path);
  if (!keys) return nullptr;
  return GPtr<GAppInfo>(G_APP_INFO(g_desktop_app_info_new_from_keyfile(keys.get())));
}

}  // namespace

std::function<void(std::string)> GioWorkspace::revealLater() const {
  Executor* main = &state_->main;
  std::weak_ptr<State> weak = state_;
  return [main, weak](std::string path) {
    main->post([weak, path = std::move(path)] {
      if (auto state = weak.lock()) state->reveal(path);
    });
  };
}

GioWorkspace::GioWorkspace(Executor& worker, Executor& main, QDBusConnection bus)
    : state_(std::make_shared<State>(State{worker, main, std::move(bus)})) {}

GioWorkspace::~GioWorkspace() = default;

void GioWorkspace::openPath(const std::string& path) {
  state_->worker.post([path, reveal = revealLater()] { open_found(path, reveal); });
}

void GioWorkspace::openApplication(const std::string& path) {
  state_->worker.post([path, reveal = revealLater()] {
    if (auto app = catalogue_application(path)) {
      launch(app.get(), nullptr);
    } else {
      open_found(path, reveal);
    }
  });
}

void GioWorkspace::openWith(const std::string& path, const std::string& app_id) {
  state_->worker.post([path, app_id] {
    GPtr<GDesktopAppInfo> app(g_desktop_app_info_new(app_id.c_str()));
    GPtr<GFile> file(g_file_new_for_path(path.c_str()));
    if (app) launch(G_APP_INFO(app.get()), file.get());
  });
}

void GioWorkspace::applicationsFor(const std::string& path, size_t limit,
                                   std::function<void(std::vector<AppChoice>)> done) {
  Executor* main = &state_->main;
  state_->worker.post([main, path, limit, done = std::move(done)]() mutable {
    main->post([list = applications_for(path, limit), done = std::move(done)]() mutable { done(std::move(list)); });
  });
}

void GioWorkspace::reveal(const std::string& path) { state_->reveal(path); }

}  // namespace ferrow::app
