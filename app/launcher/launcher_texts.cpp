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
  QStringList parts;
  if (!trim_query(query).empty()) {
    parts << (any_loading ? localized("Searching\u2026") : localized("Search complete"));
  }
  if (fault) {
    parts << indexFaultBrief(*fault);
  } else if (paused_by_user) {
    parts << localized("Indexing paused");
  } else if (pending_content > 0) {
    parts << localized("Indexing contents: %lld remaining")
                 .replace(QStringLiteral("%lld"), locale.toString(static_cast<qlonglong>(pending_content)));
  }
  return parts.join(QStringLiteral("  \u00B7  "));
}

QString failureText(const SearchFailure& failure) {
  if (failure.fault == IndexFault::kDamaged) return indexFaultBrief(IndexFault::kDamaged);
  return localized("Search failed: %1").arg(QString::fromStdString(failure.message));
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
