/*
 * Builds the list of user folders and walks it on a pool, and offers settings pages to an opener
 * one after another. The folder list is worked out inside the pool task, so the caller waits for
 * no file access. The page chain advances from each completion callback, not in a loop.
 */
#include "app/shell/folder_access.h"


#include "app/platform/environment.h"

namespace ferrow::app {

const std::string& ICloudDrive::path() {
  static const std::string path = Environment().home() + "/Library/Mobile Documents/com~apple~CloudDocs";
  return path;
}

std::optional<std::string> ICloudDrive::pathIfPresent(const platform::FileSystem& fs) {
  auto status = fs.stat(path());
  // A failed stat and a path that is not a directory both count as absent.
  if (!status || status->type != platform::FileType::kDirectory) return std::nullopt;
  return path();
}

std::vector<std::string> FolderAccess::folders(const platform::FileSystem& fs) {
  const std::string home = Environment().home();
  std::vector<std::string> folders;
  for (const char* name : {"/Desktop", "/Documents", "/Downloads", "/Music", "/Movies"}) {
    // These are added without a presence check, unlike the cloud drive below.
    folders.push_back(home + name);
  }
  if (auto drive = ICloudDrive::pathIfPresent(fs)) folders.push_back(*drive);
  return folders;
}

void FolderAccess::requestAll(Executor& pool, Executor& reply_to, Task done, const platform::FileSystem& fs) {
  // The task owns done, and mutable lets it be moved on to reply_to after the last listing.
  pool.post([&reply_to, &fs, done = std::move(done)]() mutable {
    for (const auto& folder : folders(fs)) (void)fs.list_dir(folder);
    reply_to.post(std::move(done));
  });
}

const std::string& FullDiskAccess::settingsURL() {
  static const std::string url = "x-apple.systempreferences:com.apple.preference.security?Privacy_AllFiles";
  return url;
}

const std::vector<std::string>& FullDiskAccess::candidatePages() {
  static const std::vector<std::string> pages = {
      "x-apple.systempreferences:com.apple.settings.PrivacySecurity.extension?Privacy_AllFiles",
      settingsURL(),
  };
  return pages;
}

bool FullDiskAccess::isGranted() { return true; }

void FullDiskAccess::registerWithSystem() {}

namespace {

// Each error starts the next index: with two pages, failures at 0 and 1 lead to index 2, which
// ends the chain silently.
void attempt(UrlOpener& opener, size_t i) {
  const auto& pages = FullDiskAccess::candidatePages();
  if (i >= pages.size()) return;
  opener.open(pages[i], [&opener, i](std::optional<UrlOpenError> error) {
    if (error) attempt(opener, i + 1);
  });
}

}  // namespace

void FullDiskAccess::openSettings(UrlOpener& opener) {
  registerWithSystem();
  attempt(opener, 0);
}

}  // namespace ferrow::app
