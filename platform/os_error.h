// The one place where an operating-system error number becomes text.
#pragma once

#include <string>
#include <string_view>

namespace ferrow::platform {

// "{description} (os error {errnum})", e.g. "No such file or directory (os
// error 2)". Every file-system failure the core reports uses this form, and
// callers classify failures by its ending. Thread-safe.
std::string os_error_text(int errnum);

// Error numbers that mean a permission problem (EPERM, EACCES).
bool is_permission_error(int errnum);

// Error numbers that mean a drive stopped answering (EIO, ENXIO, ENODEV,
// ENOTCONN, ETIMEDOUT).
bool is_drive_gone_error(int errnum);

// Whether a failure text holds the "(os error N)" ending of one of those
// numbers anywhere in it.
bool mentions_permission_error(std::string_view text);
bool mentions_drive_gone_error(std::string_view text);

}  // namespace ferrow::platform
