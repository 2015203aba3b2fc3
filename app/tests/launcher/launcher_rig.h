// The whole launcher on fakes: the model over a scripted backend on manual
// executors (one virtual clock), the fake workspace and clipboard, a published
// indexer status, the real preview controller, icons from a counting
// provider, the application's commands (none set: the test sets those it
// wants), and the controller with its panel over the window system the test
// chooses. Needs a QApplication.
#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QWidget>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "app/launcher/icon_cache.h"
#include "app/launcher/indexer_status.h"
#include "app/launcher/launcher_controller.h"
#include "app/launcher/launcher_panel.h"
#include "app/launcher/launcher_view.h"
#include "app/launcher/quick_look_controller.h"
#include "app/launcher/search_model.h"
#include "app/shell/commands.h"
#include "app/tests/support/counting_icon_provider.h"
#include "app/tests/support/fake_search_backend.h"
#include "app/tests/support/fake_workspace.h"
#include "app/tests/support/manual_executor.h"

namespace ferrow::app::testing {

inline SearchHit hitAt(const std::string& path, std::optional<std::string> excerpt = std::nullopt) {
  SearchHit h;
  h.name = path.substr(path.rfind('/') + 1);
  h.path = path;
  h.excerpt = std::move(excerpt);
  return h;
}

// `n` hits "<stem> 0.txt", "<stem> 1.txt"...
inline std::vector<SearchHit> numberedHits(int n, const std::string& stem) {
  std::vector<SearchHit> out;
  for (int i = 0; i < n; ++i) out.push_back(hitAt(stem + " " + std::to_string(i) + ".txt"));
  return out;
}

// Answers every search of `column` with these hits.
inline FakeSearchBackend::Script answer(std::vector<SearchHit> hits) {
  return [hits](const std::string&, uint64_t) {
    SearchAnswer a;
    a.results = hits;
    return SearchOutcome(a);
  };
}

// Keeps the images view tests leave for a person to look at, under
// artefacts/launcher/ beside the test executable. Nothing compares them.
inline void keepArtefact(QWidget& widget, const QString& name) {
  QCoreApplication::processEvents();  // layouts settle first
  const QDir dir(QCoreApplication::applicationDirPath() + QStringLiteral("/artefacts/launcher"));
  if (dir.mkpath(QStringLiteral("."))) widget.grab().save(dir.filePath(name + QStringLiteral(".png")));
}

struct LauncherRig {
  // `system_clipboard`, when given, takes the fake clipboard's place.
  explicit LauncherRig(WindowSystem& windows, std::string home = "/home/me", Clipboard* system_clipboard = nullptr)
      : model_clipboard(system_clipboard ? *system_clipboard : clipboard),
        windows(windows),
        controller(model, indexer, {main, windows, quickLook, icons, workspace, std::move(home), &commands}) {}

  // Types `text` and lets every search of its generation answer.
  void search(const std::string& text) {
    model.setQuery(text);
    clock.advance(std::chrono::milliseconds(200));
  }

  LauncherPanel& panel() { return controller.panel(); }
  LauncherView& view() { return controller.view(); }

  ManualClock clock;
  ManualExecutor main{clock}, names{clock}, contents{clock}, worker{clock};
  std::shared_ptr<FakeSearchBackend> backend = std::make_shared<FakeSearchBackend>();
  FakeWorkspace workspace;
  FakeClipboard clipboard;
  Clipboard& model_clipboard;
  SearchModel model{backend, {main, names, contents}, workspace, model_clipboard};
  PublishedIndexerStatus indexer;
  QuickLookController quickLook{worker, main};
  CountingIconProvider icon_provider;
  IconCache icons{icon_provider, 1.0};
  WindowSystem& windows;
  Commands commands;
  LauncherController controller;
};

}  // namespace ferrow::app::testing
