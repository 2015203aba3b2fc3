#include "platform/os_error.h"

#include <cerrno>
#include <cstring>

namespace ferrow::platform {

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

bool is_permission_error(int errnum) { return errnum == EPERM || errnum == EACCES; }

bool is_drive_gone_error(int errnum) {
  switch (errnum) {
    case EIO:
    case ENXIO:
    case ENODEV:
    case ENOTCONN:
    case ETIMEDOUT:
      return true;
    default:
      return false;
  }
}

}  // namespace ferrow::platform
