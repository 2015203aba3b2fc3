// Every titled window of Ferrow on a 1440 x 900 screen at 144 dpi under
// openbox's stock configuration: the welcome, Settings, Help, Diagnostics
// and the window of an open that came to nothing each lie, frame and title
// bar included, wholly inside the screen's work area on their first
// opening. Screenshots of each are kept. The harness (process_harness.h)
// says how Ferrow is run.
#include <sstream>

#include "app/tests/process/process_harness.h"

namespace ferrow::app::process {
namespace {

struct Box {
  long x = 0, y = 0, width = 0, height = 0;
  bool holds(const Box& other) const {
    return other.x >= x && other.y >= y && other.x + other.width <= x + width && other.y + other.height <= y + height;
  }
};

std::string said(const Box& b) {
  return std::to_string(b.width) + "x" + std::to_string(b.height) + " at " + std::to_string(b.x) + "," +
         std::to_string(b.y);
}

// The numbers after the first "=" of xprop's answer; empty when the
// property is not set.
std::vector<long> cardinals(const std::string& xprop) {
  std::vector<long> out;
  const size_t equals = xprop.find('=');
  if (equals == std::string::npos) return out;
  std::istringstream in(xprop.substr(equals + 1));
  for (std::string n; std::getline(in, n, ',');) out.push_back(std::stol(n));
  return out;
}

// The value after `label` in xwininfo's answer.
long field(const std::string& xwininfo, const std::string& label) {
  const size_t at = xwininfo.find(label);
  return at == std::string::npos ? -1 : std::stol(xwininfo.substr(at + label.size()));
}

// The window and the frame around it, as the X server and the window
// manager have them; none until the window manager has framed it.
std::optional<Box> framed(const std::string& id) {
  const std::vector<long> frame = cardinals(capture("xprop -id " + id + " _NET_FRAME_EXTENTS 2>/dev/null"));
  const std::string info = capture("xwininfo -id " + id + " 2>/dev/null");
  if (frame.size() != 4 || info.find("IsViewable") == std::string::npos) return std::nullopt;
  const long left = frame[0], right = frame[1], top = frame[2], bottom = frame[3];
  return Box{field(info, "Absolute upper-left X:") - left, field(info, "Absolute upper-left Y:") - top,
             field(info, "Width:") + left + right, field(info, "Height:") + top + bottom};
}

Box workArea() {
  const std::vector<long> area = cardinals(capture("xprop -root _NET_WORKAREA 2>/dev/null"));
  if (area.size() < 4) return {0, 0, 1440, 900};
  return {area[0], area[1], area[2], area[3]};
}

// The shown window titled `title`, once the window manager has framed it:
// wholly inside the work area, as first framed. Keeps a screenshot.
void expectInside(const std::string& title, const std::string& screenshot_name) {
  SCOPED_TRACE(title);
  std::optional<Box> frame;
  ASSERT_TRUE(eventually(
      [&] {
        const std::string id = capture("xdotool search --onlyvisible --name '^" + title + "$' 2>/dev/null");
        frame = id.empty() ? std::nullopt : framed(id.substr(0, id.find('\n')));
        return frame.has_value();
      },
      kStartTimeout))
      << "never shown framed";
  const Box area = workArea();
  EXPECT_TRUE(area.holds(*frame)) << "the frame is " << said(*frame) << ", the work area " << said(area);
  screenshot(screenshot_name);
}

// Xft.dpi 144 for every client that starts from now on, as a desktop set to
// 144 dpi publishes it; taken back at the end.
class Dpi144 {
 public:
  Dpi144() {
    run({"xprop", "-root", "-format", "RESOURCE_MANAGER", "8s", "-set", "RESOURCE_MANAGER", "Xft.dpi:\t144\n"});
  }
  ~Dpi144() { run({"xprop", "-root", "-remove", "RESOURCE_MANAGER"}); }
  Dpi144(const Dpi144&) = delete;
  Dpi144& operator=(const Dpi144&) = delete;
};

TEST_F(ProcessTest, At144DpiUnderStockOpenboxEveryTitledWindowLiesInsideTheScreen) {
  const Dpi144 dpi;  // before the window manager, which draws its title bars to it
  testing::XServer::current().startWindowManager(testing::XServer::Keys::kStock);
  user.write("Documents/tide-gauge.bin", std::string("\x01\x02\x03\x04\xfe\xff", 6));  // of no known type

  ChildProcess ferrow = startFerrow();
  ASSERT_TRUE(onboardingShown(ferrow));
  expectInside(kWelcome, "144dpi-welcome");
  struct Opened {
    std::function<void()> open;
    std::string title, screenshot;
  };
  const Opened from_the_welcome[] = {
      {[] { key("ctrl+comma"); }, "Ferrow Settings", "144dpi-settings"},
      {[] { key("ctrl+question"); }, "Ferrow Help", "144dpi-help"},
      // Help > Diagnostics… by the keyboard: at 144 dpi the screen reader's
      // coordinates are not the screen's.
      {[] { run({"xdotool", "key", "alt", "Left", "Down", "Down", "Return"}); }, "Ferrow Diagnostics",
       "144dpi-diagnostics"},
  };
  for (const auto& [open, title, screenshot_name] : from_the_welcome) {
    focusWindow(kWelcome);
    open();
    expectInside(title, screenshot_name);
    focusWindow(title);
    key("ctrl+w");
    ASSERT_TRUE(eventually([&] { return !windowShown(title); }, kStartTimeout));
  }
  focusWindow(kWelcome);
  key("Return");  // "Get Started"
  ASSERT_TRUE(eventually([&] { return Index(user.index()).holds("tide-gauge.bin"); }, kIndexTimeout));

  // The panel, titled "Ferrow" too, hides as the open is asked for: the
  // window shown under that title then is the one that says why.
  key("ctrl+alt+space");
  ASSERT_TRUE(eventually([&] { return activeWindowPid() == ferrow.pid(); }, kStartTimeout));
  type("tide-gauge");
  ASSERT_TRUE(eventually([] { return columnLists(accessibleTree(), "File names", "tide-gauge.bin"); },
                         kStartTimeout));
  key("Return");
  ASSERT_TRUE(eventually([] { return shows(accessibleTree(), "label", "No application can open “tide-gauge.bin”."); },
                         kStartTimeout))
      << "no window says why the file did not open";
  expectInside("Ferrow", "144dpi-open-failure");
  focusWindow("Ferrow");
  key("Return");  // OK
  ASSERT_TRUE(eventually([&] { return !windowShown("Ferrow"); }, kStartTimeout));
  endWithSigterm(ferrow);
}

}  // namespace
}  // namespace ferrow::app::process
