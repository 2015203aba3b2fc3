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

struct GErrorFree {
  void operator()(GError* e) const { g_error_free(e); }
};
struct GFree {
  void operator()(gpointer p) const { g_free(p); }
};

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

// Worker. Whether nothing is at `path` any more (a link to nothing counts);
// what cannot be read is there.
bool gone(const std::string& path) {
  std::error_code ec;
  return std::filesystem::status(path, ec).type() == std::filesystem::file_type::not_found;
}

// Worker. Hands a failure to the main thread's handler.
using Report = std::function<void(OpenFailure)>;

std::string parent_folder(const std::string& path) {
  const auto parent = std::filesystem::path(path).parent_path();
  return parent.empty() ? std::string(1, '/') : parent.string();
}

std::string display_name(GAppInfo* app) {
  const char* name = g_app_info_get_display_name(app);
  return name ? name : "";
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

// Starts `app` with `file` (or none); on failure, the launcher's message.
// GLib reports a program that cannot be run before it returns.
std::optional<std::string> launch(GAppInfo* app, GFile* file) {
  GList one = {file, nullptr, nullptr};
  GError* raw = nullptr;
  const bool started = g_app_info_launch(app, file ? &one : nullptr, nullptr, &raw);
  const std::unique_ptr<GError, GErrorFree> error(raw);
  if (started) return std::nullopt;
  return std::string(error && error->message ? error->message : "");
}

// The file at `path` with the default application of `type`; a report of
// what stood in the way otherwise.
void open_as_type(const std::string& path, GFile* file, const std::string& type, const Report& report) {
  GPtr<GAppInfo> app(g_app_info_get_default_for_type(type.c_str(), FALSE));
  std::optional<std::string> error;
  if (app && !(error = launch(app.get(), file))) return;
  const std::unique_ptr<char, GFree> description(g_content_type_get_description(type.c_str()));
  report({.kind = app ? OpenFailure::Kind::kOpenerDidNotStart : OpenFailure::Kind::kNoApplication,
          .path = path,
          .contentType = type,
          .typeName = description ? description.get() : type,
          .application = app ? display_name(app.get()) : std::string(),
          .error = error.value_or(std::string()),
          .openWith = applications_for(path, kOpenWithLimit)});
}

// The folder of a revealed file, in the application that opens folders: the
// file manager, as far as there is one.
void open_folder(const std::string& folder, const std::string& revealed, const Report& report) {
  GPtr<GAppInfo> app(g_app_info_get_default_for_type("inode/directory", FALSE));
  if (!app) {
    report({.kind = OpenFailure::Kind::kNoFileManager, .path = revealed});
    return;
  }
  GPtr<GFile> file(g_file_new_for_path(folder.c_str()));
  open_as_type(folder, file.get(), "inode/directory", report);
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
  std::function<void(OpenFailure)> onFailure{};

  void reveal(const std::string& path, Report report);
};

void GioWorkspace::State::reveal(const std::string& path, Report report) {
  const QString uri = QUrl::fromLocalFile(QString::fromStdString(path)).toString(QUrl::FullyEncoded);
  auto message = QDBusMessage::createMethodCall("org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                                                "org.freedesktop.FileManager1", "ShowItems");
  message << QStringList{uri} << QString();
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(message, kRevealTimeoutMs), context.get());
  Executor* work = &worker;
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished, context.get(),
                   [work, path, report = std::move(report)](QDBusPendingCallWatcher* w) {
                     w->deleteLater();
                     if (w->isError()) work->post([path, report] { open_folder(parent_folder(path), path, report); });
                   });
}

namespace {

// What worker tasks hand back to the main thread.
struct Hooks {
  std::function<void(std::string)> reveal;
  Report report;
};

// Worker.
void open_found(const std::string& path, const Hooks& hooks) {
  GPtr<GFile> file(g_file_new_for_path(path.c_str()));
  const std::string type = content_type_of(file.get());
  if (type.empty()) {
    if (gone(path)) hooks.report({.kind = OpenFailure::Kind::kGone, .path = path});
    return;
  }
  switch (route_for_content_type(type)) {
    case OpenRoute::kDefault:
      open_as_type(path, file.get(), type, hooks.report);
      break;
    case OpenRoute::kAsText:
      open_as_type(path, file.get(), "text/plain", hooks.report);
      break;
    case OpenRoute::kReveal:
      hooks.reveal(path);
      break;
  }
}

// Worker. The catalogue's desktop entry at `path`, read by us so that no
// FIFO or huge file is ever opened as one; none when it is no desktop
// entry. GLib refuses an entry whose program is not installed: it then has
// no application.
struct CatalogueEntry {
  KeyFilePtr keys;
  GPtr<GAppInfo> app;
};
std::optional<CatalogueEntry> catalogue_entry(const std::string& path) {
  auto keys = load_desktop_entry(path);
  if (!keys || !g_key_file_has_group(keys.get(), G_KEY_FILE_DESKTOP_GROUP)) return std::nullopt;
  GPtr<GAppInfo> app(G_APP_INFO(g_desktop_app_info_new_from_keyfile(keys.get())));
  return CatalogueEntry{std::move(keys), std::move(app)};
}

std::string entry_name(GKeyFile* keys) {
  const std::unique_ptr<char, GFree> name(
      g_key_file_get_locale_string(keys, G_KEY_FILE_DESKTOP_GROUP, G_KEY_FILE_DESKTOP_KEY_NAME, nullptr, nullptr));
  return name ? name.get() : "";
}

}  // namespace

Report GioWorkspace::reportLater() const {
  Executor* main = &state_->main;
  std::weak_ptr<State> weak = state_;
  return [main, weak](OpenFailure failure) {
    main->post([weak, failure = std::move(failure)]() mutable {
      auto state = weak.lock();
      if (state && state->onFailure) state->onFailure(std::move(failure));
    });
  };
}

std::function<void(std::string)> GioWorkspace::revealLater() const {
  Executor* main = &state_->main;
  std::weak_ptr<State> weak = state_;
  return [main, weak, report = reportLater()](std::string path) {
    main->post([weak, report, path = std::move(path)] {
      if (auto state = weak.lock()) state->reveal(path, report);
    });
  };
}

GioWorkspace::GioWorkspace(Executor& worker, Executor& main, QDBusConnection bus)
    : state_(std::make_shared<State>(State{worker, main, std::move(bus)})) {}

GioWorkspace::~GioWorkspace() = default;

void GioWorkspace::openPath(const std::string& path) {
  state_->worker.post([path, hooks = Hooks{revealLater(), reportLater()}] { open_found(path, hooks); });
}

void GioWorkspace::openApplication(const std::string& path) {
  state_->worker.post([path, hooks = Hooks{revealLater(), reportLater()}] {
    const auto entry = catalogue_entry(path);
    if (!entry) {
      open_found(path, hooks);
      return;
    }
    std::optional<std::string> error;
    if (entry->app && !(error = launch(entry->app.get(), nullptr))) return;
    hooks.report({.kind = OpenFailure::Kind::kApplicationDidNotStart,
                  .path = path,
                  .application = entry->app ? display_name(entry->app.get()) : entry_name(entry->keys.get()),
                  .error = error.value_or(std::string())});
  });
}

void GioWorkspace::openWith(const std::string& path, const AppChoice& choice) {
  state_->worker.post([path, choice, report = reportLater()] {
    // Gone since the menu listed it: then it did not start either.
    GPtr<GDesktopAppInfo> app(g_desktop_app_info_new(choice.id.c_str()));
    GPtr<GFile> file(g_file_new_for_path(path.c_str()));
    std::optional<std::string> error;
    if (app && !(error = launch(G_APP_INFO(app.get()), file.get()))) return;
    report({.kind = OpenFailure::Kind::kOpenerDidNotStart,
            .path = path,
            .application = choice.name.empty() ? choice.id : choice.name,
            .error = error.value_or(std::string()),
            .openWith = applications_for(path, kOpenWithLimit)});
  });
}

void GioWorkspace::applicationsFor(const std::string& path, size_t limit,
                                   std::function<void(std::vector<AppChoice>)> done) {
  Executor* main = &state_->main;
  state_->worker.post([main, path, limit, done = std::move(done)]() mutable {
    main->post([list = applications_for(path, limit), done = std::move(done)]() mutable { done(std::move(list)); });
  });
}

void GioWorkspace::reveal(const std::string& path) { state_->reveal(path, reportLater()); }

void GioWorkspace::checkPresent(const std::string& path, std::function<void(bool)> done) {
  Executor* main = &state_->main;
  state_->worker.post([main, path, done = std::move(done)]() mutable {
    main->post([present = !gone(path), done = std::move(done)] { done(present); });
  });
}

void GioWorkspace::setOpenFailureHandler(std::function<void(OpenFailure)> handler) {
  state_->onFailure = std::move(handler);
}

}  // namespace ferrow::app
