#include "app/launcher/launcher_texts.h"

#include <QStringList>

#include "app/launcher/search_model.h"
#include "app/shell/localized.h"

namespace ferrow::app {
namespace {

// The path without trailing slashes (but "/" stays), then without its last
// component; "/" for one component, "" for a relative name.
std::string parent_of(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {};
  if (slash == 0) return "/";
  path.resize(slash);
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

}  // namespace

QString statusLine(const std::string& query, bool any_loading, bool paused_by_user, int64_t pending_content,
                   const QLocale& locale, std::optional<IndexFault> fault) {
  return statusLine(LauncherStatus{.query = query,
                                   .anyLoading = any_loading,
                                   .pausedByUser = paused_by_user,
                                   .pendingContent = pending_content,
                                   .fault = fault},
                    locale);
}

QString statusLine(const LauncherStatus& status, const QLocale& locale) {
  QStringList parts;
  // What the user did or searched for. Before indexing starts no search is
  // complete over an index that holds nothing; a failed search is said by
  // its column, so it is not called complete here.
  if (status.notice) {
    parts << noticeText(*status.notice);
  } else if (status.indexingStarted && !trim_query(status.query).empty()) {
    if (status.anyLoading) {
      parts << localized("Searching\u2026");
    } else if (!status.searchFailed) {
      parts << localized("Search complete");
    }
  }
  // Then the index: storage trouble, which holds all indexing, before the
  // welcome that has not let indexing start, a pause or the count.
  if (status.fault) {
    parts << indexFaultBrief(*status.fault);
  } else if (!status.indexingStarted) {
    parts << localized("Indexing starts when the welcome is finished");
  } else if (status.pausedByUser) {
    parts << localized("Indexing paused");
  } else if (status.pendingContent > 0) {
    parts << localized("Indexing contents: %lld remaining")
                 .replace(QStringLiteral("%lld"), locale.toString(static_cast<qlonglong>(status.pendingContent)));
  }
  return parts.join(QStringLiteral("  \u00B7  "));
}

QString failureText(const SearchFailure& failure) {
  if (failure.fault == IndexFault::kDamaged) return indexFaultBrief(IndexFault::kDamaged);
  return localized("Search failed: %1").arg(QString::fromStdString(failure.message));
}

QString noticeText(const Notice& notice) {
  // The name fills the text as its one argument: never read as a format.
  const QString name = QString::fromStdString(notice.name);
  switch (notice.kind) {
    case Notice::Kind::kPathCopied:
      return localized("Path copied");
    case Notice::Kind::kNoLongerThere:
      return localized("“%1” is no longer there").arg(name);
    case Notice::Kind::kNoLongerInstalled:
      return localized("“%1” is no longer installed").arg(name);
  }
  return {};
}

QString folderLine(const std::string& path, const std::string& home_path) {
  std::string folder = parent_of(path);
  std::string home = home_path;
  while (home.size() > 1 && home.back() == '/') home.pop_back();
  // A home of "/" would turn every path into "~".
  if (home.size() > 1 && home.front() == '/') {
    if (folder == home) {
      folder = "~";
    } else if (folder.starts_with(home) && folder[home.size()] == '/') {
      folder = "~" + folder.substr(home.size());
    }
  }
  return QString::fromStdString(folder);
}

QString countText(int64_t total) { return QString::number(total); }

QString menuTitle(const std::string& outside_text) {
  QString title = QString::fromStdString(outside_text);
  title.replace(u'&', QStringLiteral("&&"));
  title.replace(u'\t', u' ');
  return title;
}

}  // namespace ferrow::app
