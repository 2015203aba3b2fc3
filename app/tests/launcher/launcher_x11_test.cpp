// The launcher under a real X server and window manager (Xvfb at 1440 x 900
// and openbox): where the panel appears and that it takes the focus, every
// way the focus leaves it, keys typed through the server, and the clipboard
// read by another program. Waits poll real events against a deadline.
#include <gtest/gtest.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>
#include <X11/keysym.h>

#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QTest>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

#include "app/launcher/launcher_symbols.h"
#include "app/platform/x11_display.h"
#include "app/platform/x11_window_system.h"
#include "app/tests/launcher/launcher_rig.h"
#include "app/tests/support/x_server.h"

namespace ferrow::app {
namespace {

using testing::answer;
using testing::hitAt;

// Another X client: one window with a title, and the keyboard of the server
// through XTEST.
class OtherClient {
 public:
  OtherClient() : c_(xcb_connect(nullptr, nullptr)) {
    screen_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
    window_ = xcb_generate_id(c_);
    const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(c_, XCB_COPY_FROM_PARENT, window_, screen_->root, 50, 50, 400, 300, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen_->root_visual, XCB_CW_EVENT_MASK, &events);
    const char title[] = "editor";
    xcb_change_property(c_, XCB_PROP_MODE_REPLACE, window_, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, sizeof title - 1,
                        title);
    // WM_HINTS: takes input, starts normal; a window manager focuses no
    // window that does not say it takes input.
    const uint32_t hints[9] = {1 | 2, 1, 1, 0, 0, 0, 0, 0, 0};
    xcb_change_property(c_, XCB_PROP_MODE_REPLACE, window_, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 32, 9, hints);
    xcb_map_window(c_, window_);
    xcb_flush(c_);
    symbols_ = xcb_key_symbols_alloc(c_);
  }
  ~OtherClient() {
    xcb_key_symbols_free(symbols_);
    xcb_disconnect(c_);
  }

  uint32_t window() const { return window_; }

  // The server's time now: a property change's timestamp, as a window
  // manager or a hot key would see it.
  uint32_t serverTime() { return serverTimeNow(c_, window_); }

  // Asks the window manager to give this client's window the focus, as a
  // click on it would.
  void activate() {
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window_;
    event.type = atom("_NET_ACTIVE_WINDOW");
    event.data.data32[0] = 2;
    xcb_send_event(c_, 0, screen_->root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&event));
    xcb_flush(c_);
  }

  // Presses and releases `keysym` with the modifiers' keysyms held.
  void type(uint32_t keysym, std::vector<uint32_t> modifiers = {}) {
    for (uint32_t m : modifiers) fake(XCB_KEY_PRESS, m);
    fake(XCB_KEY_PRESS, keysym);
    fake(XCB_KEY_RELEASE, keysym);
    for (uint32_t m : modifiers) fake(XCB_KEY_RELEASE, m);
    xcb_flush(c_);
  }

  // Moves the pointer to `at` (root coordinates) and clicks the left button.
  void click(QPoint at) {
    xcb_test_fake_input(c_, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, screen_->root, static_cast<int16_t>(at.x()),
                        static_cast<int16_t>(at.y()), 0);
    xcb_test_fake_input(c_, XCB_BUTTON_PRESS, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_test_fake_input(c_, XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_flush(c_);
  }

  // The window manager has taken the window in (it sets WM_STATE). Each
  // call also wakes the window manager with a property change on the root
  // window: openbox, just started, can leave a map request read but
  // unhandled until its next event.
  bool managed() {
    const uint32_t nudge = 0;
    xcb_change_property(c_, XCB_PROP_MODE_REPLACE, screen_->root, atom("FERROW_TEST_NUDGE"), XCB_ATOM_CARDINAL, 32, 1,
                        &nudge);
    const xcb_atom_t wm_state = atom("WM_STATE");
    auto* reply = xcb_get_property_reply(c_, xcb_get_property(c_, 0, window_, wm_state, wm_state, 0, 1), nullptr);
    const bool set = reply && reply->type == wm_state;
    std::free(reply);
    return set;
  }

  // The client window geometry in root coordinates.
  QRect geometryOf(uint32_t window) {
    auto* geo = xcb_get_geometry_reply(c_, xcb_get_geometry(c_, window), nullptr);
    auto* at = xcb_translate_coordinates_reply(c_, xcb_translate_coordinates(c_, window, screen_->root, 0, 0), nullptr);
    QRect r;
    if (geo && at) r = QRect(at->dst_x, at->dst_y, geo->width, geo->height);
    std::free(geo);
    std::free(at);
    return r;
  }

 private:
  xcb_atom_t atom(const char* name) {
    auto* reply = xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 0, static_cast<uint16_t>(strlen(name)), name), nullptr);
    const xcb_atom_t a = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(reply);
    return a;
  }
  void fake(uint8_t type, uint32_t keysym) {
    xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols_, keysym);
    if (codes && codes[0] != XCB_NO_SYMBOL) xcb_test_fake_input(c_, type, codes[0], XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    std::free(codes);
  }

  xcb_connection_t* c_;
  xcb_screen_t* screen_;
  uint32_t window_;
  xcb_key_symbols_t* symbols_;
};

class LauncherX11Test : public ::testing::Test {
 protected:
  void SetUp() override {
    ferrow::app::testing::XServer::current().startWindowManager();
    other_ = std::make_unique<OtherClient>();
    // A window manager just started may take a while on a busy machine.
    ASSERT_TRUE(waitFor([&] { return other_->managed(); }, std::chrono::seconds(60)));
    other_->activate();
    ASSERT_TRUE(waitFor([&] { return ws_.activeWindowId() == other_->window(); }));
    const std::string file = std::string(std::getenv("HOME")) + "/notes.txt";
    std::ofstream(file) << "meeting notes\n";
    rig_.backend->names = answer({hitAt(file)});
  }

  // Pumps Qt's events and the launcher's deferred work, its clock keeping
  // pace with the real one, until `done` or the deadline.
  bool waitFor(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(10)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      pass(std::chrono::milliseconds(10));
    }
    return true;
  }
  void pass(std::chrono::milliseconds time) {
    QTest::qWait(static_cast<int>(time.count()));
    rig_.clock.advance(time);
  }

  uint32_t panelId() { return static_cast<uint32_t>(rig_.panel().winId()); }
  bool panelActive() { return ws_.activeWindowId() == panelId() && rig_.controller.isPanelKey(); }

  void showAndSearch() {
    QCursor::setPos(700, 400);
    rig_.controller.show(other_->serverTime());
    ASSERT_TRUE(waitFor([&] { return panelActive(); })) << "active: " << ws_.activeWindowId();
    rig_.search("notes");
    ASSERT_TRUE(rig_.model.selectedItem());
  }

  X11WindowSystem ws_;
  SystemClipboard clipboard_;
  testing::LauncherRig rig_{ws_, std::getenv("HOME"), &clipboard_};
  std::unique_ptr<OtherClient> other_;
};

TEST_F(LauncherX11Test, ShowsUnderTheMouseWithTheKeyboard) {
  showAndSearch();
  EXPECT_EQ(other_->geometryOf(panelId()), QRect(270, 100, 900, 520));
  EXPECT_TRUE(waitFor([&] { return rig_.view().field()->hasFocus(); }));
  other_->type(XK_x);
  EXPECT_TRUE(waitFor([&] { return rig_.model.query() == "notesx"; }));
  testing::keepArtefact(rig_.panel(), "x11-panel");
}

TEST_F(LauncherX11Test, ShownAgainItHasTheKeyboardAgain) {
  showAndSearch();
  for (int i = 0; i < 3; ++i) {
    rig_.controller.hide(i % 2 == 0);
    ASSERT_TRUE(waitFor([&] { return !rig_.controller.isPanelVisible() && ws_.activeWindowId() != panelId(); }));
    rig_.controller.show(other_->serverTime());
    EXPECT_TRUE(waitFor([&] { return panelActive() && rig_.view().field()->hasFocus(); }))
        << i;
  }
}

// Shown again within moments of hiding (a second launch, a quick second
// press), while Qt may still hold the focus it is about to let go: the
// panel ends up shown with the keyboard, whether the request carries the
// user's time or none.
TEST_F(LauncherX11Test, ShownAgainRightAfterHidingItStaysWithTheKeyboard) {
  showAndSearch();
  for (int delay_ms : {0, 20, 50, 80, 110, 150}) {
    for (bool with_time : {true, false}) {
      SCOPED_TRACE(::testing::Message() << delay_ms << " ms, user time " << with_time);
      rig_.controller.hide(true);
      pass(std::chrono::milliseconds(delay_ms));
      rig_.controller.show(with_time ? other_->serverTime() : 0);
      EXPECT_TRUE(waitFor([&] { return panelActive(); }));
      pass(LauncherController::kFocusSettle * 2);  // longer than Qt waits for the focus to come back
      EXPECT_TRUE(rig_.controller.isPanelVisible());
      EXPECT_TRUE(panelActive());
    }
  }
}

TEST_F(LauncherX11Test, AnotherClientTakingTheFocusHidesIt) {
  showAndSearch();
  other_->activate();
  EXPECT_TRUE(waitFor([&] { return !rig_.controller.isPanelVisible(); }));
  EXPECT_FALSE(rig_.controller.hasKeyMonitor());
  EXPECT_EQ(ws_.activeWindowId(), other_->window());
}

TEST_F(LauncherX11Test, EscapeHidesAndTheEarlierWindowHasTheFocusAgain) {
  showAndSearch();
  other_->type(XK_Escape);
  EXPECT_TRUE(waitFor([&] { return !rig_.controller.isPanelVisible(); }));
  EXPECT_TRUE(waitFor([&] { return ws_.activeWindowId() == other_->window(); }));
}

TEST_F(LauncherX11Test, CtrlCPutsThePathOnTheClipboardAndThePanelStays) {
  showAndSearch();
  other_->type(XK_c, {XK_Control_L});
  ASSERT_TRUE(waitFor([&] { return QGuiApplication::clipboard()->ownsClipboard(); }));
  // Read by another program while the event loop serves the selection.
  QProcess xclip;
  xclip.start("xclip", {"-o", "-selection", "clipboard"});
  ASSERT_TRUE(waitFor([&] { return xclip.state() == QProcess::NotRunning; }));
  EXPECT_EQ(xclip.readAllStandardOutput().toStdString(), rig_.model.selectedItem()->path);
  EXPECT_TRUE(rig_.controller.isPanelVisible());
}

// The keys of the launcher as the server delivers them, through the one
// filter on the panel's window: each arrow moves the selection once, an
// arrow with a modifier goes to the field (the arrow after it shows it did
// not move), and Ctrl+Return and keypad Enter act and hide the panel with
// the focus back where it was.
TEST_F(LauncherX11Test, KeysOfTheTableActAsTheServerDeliversThem) {
  const std::string home = std::getenv("HOME");
  rig_.backend->names = answer({hitAt(home + "/a.txt"), hitAt(home + "/b.txt"), hitAt(home + "/c.txt")});
  rig_.backend->contents = answer({hitAt(home + "/d.txt")});
  showAndSearch();
  struct Step {
    uint32_t keysym;
    std::vector<uint32_t> modifiers;
    ColumnID column;
    int row;
  };
  const Step steps[] = {
      {XK_Down, {}, ColumnID::names, 1},        {XK_Down, {}, ColumnID::names, 2},
      {XK_Up, {}, ColumnID::names, 1},          {XK_Down, {XK_Shift_L}, ColumnID::names, 1},
      {XK_Up, {}, ColumnID::names, 0},          {XK_Down, {XK_Control_L}, ColumnID::names, 0},
      {XK_Down, {}, ColumnID::names, 1},        {XK_Right, {}, ColumnID::contents, 0},
      {XK_Left, {}, ColumnID::names, 0},
  };
  for (const Step& step : steps) {
    other_->type(step.keysym, step.modifiers);
    EXPECT_TRUE(waitFor([&] {
      const auto& sel = rig_.model.selection();
      return sel && sel->column == step.column && sel->row == step.row;
    })) << step.keysym << " -> row " << step.row;
  }
  EXPECT_EQ(rig_.view().field()->text(), "notes");

  other_->type(XK_Return, {XK_Control_L});
  EXPECT_TRUE(waitFor([&] { return !rig_.controller.isPanelVisible(); }));
  EXPECT_TRUE(waitFor([&] { return ws_.activeWindowId() == other_->window(); }));
  showAndSearch();
  other_->type(XK_KP_Enter);
  EXPECT_TRUE(waitFor([&] { return !rig_.controller.isPanelVisible(); }));
  EXPECT_TRUE(waitFor([&] { return ws_.activeWindowId() == other_->window(); }));
  using Kind = testing::FakeWorkspace::Kind;
  EXPECT_EQ(rig_.workspace.requests, (std::vector<testing::FakeWorkspace::Request>{
                                         {Kind::kReveal, home + "/a.txt", {}}, {Kind::kOpenPath, home + "/a.txt", {}}}));
}

// The panel has no menu bar: the main menu's keys reach their commands as
// the server delivers them, and the menu button's menu opens over the
// panel, which stays shown with the keyboard while it is open and after an
// entry was chosen.
TEST_F(LauncherX11Test, TheMainMenuIsReachedByKeyAndByTheMenuButton) {
  int settings = 0, help = 0;
  rig_.commands.set(Command::kOpenSettings, [&] { ++settings; });
  rig_.commands.set(Command::kOpenHelp, [&] { ++help; });
  showAndSearch();
  other_->type(XK_comma, {XK_Control_L});
  other_->type(XK_question, {XK_Control_L, XK_Shift_L});
  EXPECT_TRUE(waitFor([&] { return settings == 1 && help == 1; }));
  EXPECT_EQ(rig_.view().field()->text(), "notes");

  SymbolButton* button = rig_.view().menuButton();
  other_->click(button->mapToGlobal(button->rect().center()));
  QMenu* menu = rig_.view().menu();
  ASSERT_TRUE(waitFor([&] { return menu->isVisible(); }));
  pass(LauncherController::kFocusSettle * 2);
  EXPECT_TRUE(rig_.controller.isPanelVisible());
  testing::keepArtefact(rig_.panel(), "x11-panel-menu");

  QAction* entry = nullptr;
  for (QAction* action : menu->actions()) {
    if (action->shortcut() == QKeySequence(Qt::CTRL | Qt::Key_Comma)) entry = action;
  }
  ASSERT_NE(entry, nullptr);
  other_->click(menu->mapToGlobal(menu->actionGeometry(entry).center()));
  EXPECT_TRUE(waitFor([&] { return settings == 2 && !menu->isVisible(); }));
  pass(LauncherController::kFocusSettle * 2);
  EXPECT_TRUE(rig_.controller.isPanelVisible());
  EXPECT_TRUE(waitFor([&] { return panelActive(); }));
}

TEST_F(LauncherX11Test, ThePreviewKeepsThePanelAndLeavingFerrowHidesBoth) {
  showAndSearch();
  other_->type(XK_y, {XK_Control_L});
  ASSERT_TRUE(waitFor([&] { return rig_.quickLook.isVisible() && ws_.keyWindow() == rig_.quickLook.window(); }));
  pass(LauncherController::kFocusSettle);  // the panel's lost keyboard is judged by now
  EXPECT_TRUE(rig_.controller.isPanelVisible());

  other_->activate();
  EXPECT_TRUE(waitFor([&] { return !rig_.controller.isPanelVisible() && !rig_.quickLook.isVisible(); }));
}

}  // namespace
}  // namespace ferrow::app
