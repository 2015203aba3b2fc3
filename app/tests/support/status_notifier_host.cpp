/*
 * Runs a Python script as the tray and learns what it saw from a temporary report file. The
 * constructor creates the file, passes its path to the script and waits for the line "ready".
 * items() and menus() read the whole file anew on each call and pick lines by their first word.
 */
#include "app/tests/support/status_notifier_host.h"

#include <fstream>
#include <stdexcept>

#include <unistd.h>

namespace ferrow::app::testing {

namespace {

std::filesystem::path reportFile() {
  std::string pattern = (std::filesystem::temp_directory_path() / "ferrow-tray-XXXXXX").string();
  // Fills in the X's in place and creates the file, which reserves the name; only the path is
  // needed after that.
  const int fd = ::mkstemp(pattern.data());
  if (fd < 0) throw std::runtime_error("mkstemp failed");
  ::close(fd);
  return pattern;
}

}  // namespace

StatusNotifierHost::StatusNotifierHost()
    : report_(reportFile()),
      process_({"/usr/bin/python3", FERROW_TEST_SUPPORT_DIR "/status_notifier_host.py", report_.string()}, 3) {
  if (process_.readLine(std::chrono::seconds(20)) != "ready") {
    throw std::runtime_error("the stand-in tray did not start");
  }
}

StatusNotifierHost::~StatusNotifierHost() {
  process_.stop();
  std::error_code ec;
  std::filesystem::remove(report_, ec);
}

std::vector<std::string> StatusNotifierHost::reported(const std::string& kind) const {
  std::vector<std::string> out;
  std::ifstream in(report_);
  // The space is part of the match: for "item", the line "item abc" yields "abc", while "items
  // abc" is passed over.
  const std::string prefix = kind + " ";
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with(prefix)) out.push_back(line.substr(prefix.size()));
  }
  return out;
}

std::vector<std::string> StatusNotifierHost::items() const { return reported("item"); }
std::vector<std::string> StatusNotifierHost::menus() const { return reported("menu"); }

}  // namespace ferrow::app::testing
