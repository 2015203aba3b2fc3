#include "platform/os_error.h"

#include <cerrno>
#include <cstring>

namespace ferrow::platform {

namespace {

constexpr int kPermissionErrors[] = {EPERM, EACCES};
constexpr int kDriveGoneErrors[] = {EIO, ENXIO, ENODEV, ENOTCONN, ETIMEDOUT};

template <size_t N>
bool contains(const int (&errnums)[N], int errnum) {
  for (int e : errnums) {
    if (e == errnum) return true;
  }
  return false;
}

// The closing parenthesis keeps "os error 1)" from matching "os error 13)".
template <size_t N>
bool mentions_any(const int (&errnums)[N], std::string_view text) {
  for (int e : errnums) {
    if (text.find("os error " + std::to_string(e) + ")") != std::string_view::npos) return true;
  }
  return false;
}

}  // namespace

std::string os_error_text(int errnum) {
  char buf[256];
  // GNU strerror_r: returns either buf or a static string; never writes out of bounds.
  const char* desc = strerror_r(errnum, buf, sizeof buf);
  std::string out = desc ? desc : "Unknown error";
  out += " (os error ";
  out += std::to_string(errnum);
  out += ')';
  return out;
}

bool is_permission_error(int errnum) { return contains(kPermissionErrors, errnum); }

bool is_drive_gone_error(int errnum) { return contains(kDriveGoneErrors, errnum); }

bool mentions_permission_error(std::string_view text) { return mentions_any(kPermissionErrors, text); }

bool mentions_drive_gone_error(std::string_view text) { return mentions_any(kDriveGoneErrors, text); }

}  // namespace ferrow::platform
