// The places a desktop may guard or lack: the cloud-drive folder, the user's
// usual folders, and whole-disk access. This system has no access prompts
// and no whole-disk gate: the process reads what its user may. So listing
// the folders asks nothing of anyone, access is always granted, and the
// settings pages are offered to whatever handles their addresses (nothing,
// here), so that a desktop that learns them opens them.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/platform/executor.h"
#include "app/platform/url_opener.h"
#include "platform/fs.h"

namespace ferrow::app {

namespace ICloudDrive {

// The user's home folder + "/Library/Mobile Documents/com~apple~CloudDocs",
// worked out once.
const std::string& path();
// path() when a folder (or a link to one) is there now; none otherwise.
std::optional<std::string> pathIfPresent(const platform::FileSystem& fs = platform::real_fs());

}  // namespace ICloudDrive

namespace FolderAccess {

// Desktop, Documents, Downloads, Music and Movies in the home folder, then
// the cloud-drive folder when it is present now. Worked out on each call.
std::vector<std::string> folders(const platform::FileSystem& fs = platform::real_fs());

// Lists each of folders() on `pool`, in order, ignoring every answer (a
// missing or unreadable folder included), then posts `done` to `reply_to`.
// Returns at once. `fs` must outlive the work.
void requestAll(Executor& pool, Executor& reply_to, Task done,
                const platform::FileSystem& fs = platform::real_fs());

}  // namespace FolderAccess

namespace FullDiskAccess {

// The older of the two settings pages.
const std::string& settingsURL();
// The pages openSettings() tries, newest first.
const std::vector<std::string>& candidatePages();

// Always true: no such gate exists here.
bool isGranted();
// Does nothing: the files it would touch belong to other programs.
void registerWithSystem();
// Offers the first page to `opener`, and the next only after the one before
// failed; stops at the first success. Returns at once; `opener` must outlive
// the chain, whose steps run on whatever thread the opener completes on.
void openSettings(UrlOpener& opener);

}  // namespace FullDiskAccess

}  // namespace ferrow::app
