// The launcher's plain functions: where the panel goes, what each key does,
// the footer's status line and a row's folder line.
#include <gtest/gtest.h>

#include <QLocale>

#include "app/launcher/launcher_keys.h"
#include "app/launcher/launcher_texts.h"
#include "app/launcher/panel_placement.h"

namespace ferrow::app {
namespace {

// Each want can be worked out from the second rectangle of the screen chosen: x centres the panel,
// and y puts its centre 40 % of the way down. On laptop that gives x = (1440 - 900) / 2 = 270 and
// y = 0.4 * 900 - 520 / 2 = 100; on right, 1440 + 510 = 1950 and 30 + 420 - 260 = 190.
TEST(PanelPlacementTest, ScreenUnderTheMouseElseThePrimary) {
  // The mouse is looked up in the first rectangle and the panel placed in the second. At (1440, 0)
  // it lies above right's second rectangle, which begins at y = 30, and right is still chosen.
  const ScreenArea laptop{QRect(0, 0, 1440, 900), QRect(0, 0, 1440, 900)};
  const ScreenArea short_one{QRect(0, 0, 1440, 540), QRect(0, 40, 1440, 500)};
  const ScreenArea right{QRect(1440, 0, 1920, 1080), QRect(1440, 30, 1920, 1050)};
  const ScreenArea mirror{QRect(0, 0, 1440, 900), QRect(0, 100, 1440, 800)};
  const QSize panel(900, 520);
  struct Case {
    const char* what;
    QPoint cursor;
    std::vector<ScreenArea> screens;
    // An index into screens, used when the mouse is on none of them. If it is unset or past the
    // end there is no frame to give, and placePanel returns nullopt rather than picking another
    // screen.
    std::optional<size_t> primary;
    std::optional<QRect> want;
  };
  // On short_one the rule would give y = 40 + 200 - 260 = -20, so y is raised to the top, 40. In
  // the overlap case mirror would give y = 160, so the 100 wanted shows that laptop won by its
  // place in the list although the primary is mirror.
  const Case cases[] = {
      {"centred, its centre at 40 % from the top", {700, 400}, {laptop}, 0, QRect(270, 100, 900, 520)},
      {"taller than the visible frame: the top lines up", {10, 10}, {short_one}, 0, QRect(270, 40, 900, 520)},
      {"the mouse on the second screen", {2000, 500}, {laptop, right}, 0, QRect(1950, 190, 900, 520)},
      {"on no screen: the primary", {-50, -50}, {laptop, right}, 1, QRect(1950, 190, 900, 520)},
      {"the right edge belongs to the next screen", {1440, 0}, {laptop, right}, 0, QRect(1950, 190, 900, 520)},
      {"overlapping screens: the first listed", {5, 5}, {laptop, mirror}, 1, QRect(270, 100, 900, 520)},
      {"no screen at all: the frame stays", {5, 5}, {}, std::nullopt, std::nullopt},
      {"a primary index past the list", {-5, -5}, {laptop}, 3, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(placePanel(c.cursor, c.screens, c.primary, panel), c.want) << c.what;

  // The user's size is kept; x is never clamped.
  EXPECT_EQ(placePanel({5, 5}, {laptop}, 0, QSize(1600, 400)), QRect(-80, 160, 1600, 400));
}

// Walks decideKey through keys, modifiers and contexts. Letters and unlisted modifier combinations
// must come back undecided, or the field could not be typed in or edited.
TEST(LauncherKeysTest, Table) {
  using C = LauncherCommand;
  // Qt reports the keypad as a modifier, so an exact comparison with NoModifier would lose the
  // keypad's arrows and Enter. The table wants it ignored, also beside Ctrl, and the group switch
  // ignored with Down.
  const Qt::KeyboardModifiers none = Qt::NoModifier, shift = Qt::ShiftModifier, ctrl = Qt::ControlModifier,
                              alt = Qt::AltModifier, meta = Qt::MetaModifier, keypad = Qt::KeypadModifier;
  const KeyContext idle{};
  const KeyContext item{.hasSelectedItem = true};
  // An item is selected here too, so the composing cases pass only because composing comes first:
  // the input method needs Down, Return and Escape for itself.
  const KeyContext composing{.composing = true, .hasSelectedItem = true};
  const KeyContext field_selection{.fieldHasSelectedText = true, .hasSelectedItem = true};
  struct Case {
    const char* what;
    int key;
    Qt::KeyboardModifiers modifiers;
    KeyContext context;
    // The second member says whether the key is swallowed, apart from the command. Ctrl+Y with no
    // item is {kNone, true}, nothing done and nothing typed, while {} lets the key travel on to
    // the field.
    KeyDecision want;
  };
  // Return gives kOpen in the idle context as well, so whoever carries the command out has to cope
  // with no selection. Ctrl+C differs: it is taken only with an item selected and no text selected
  // in the field, otherwise the field gets it.
  const Case cases[] = {
      {"left", Qt::Key_Left, none, item, {C::kColumnLeft, true}},
      {"right", Qt::Key_Right, none, idle, {C::kColumnRight, true}},
      {"down", Qt::Key_Down, none, idle, {C::kRowDown, true}},
      {"up", Qt::Key_Up, none, item, {C::kRowUp, true}},
      {"keypad down", Qt::Key_Down, keypad, item, {C::kRowDown, true}},
      {"down with the group switch", Qt::Key_Down, Qt::GroupSwitchModifier, item, {C::kRowDown, true}},
      {"shift+down passes on", Qt::Key_Down, shift, item, {}},
      {"alt+left passes on", Qt::Key_Left, alt, item, {}},
      {"return", Qt::Key_Return, none, idle, {C::kOpen, true}},
      {"keypad enter", Qt::Key_Enter, keypad, item, {C::kOpen, true}},
      {"ctrl+return", Qt::Key_Return, ctrl, item, {C::kReveal, true}},
      {"ctrl+keypad enter", Qt::Key_Enter, ctrl | keypad, item, {C::kReveal, true}},
      {"ctrl+shift+return passes on", Qt::Key_Return, ctrl | shift, item, {}},
      {"meta+return passes on", Qt::Key_Return, meta, item, {}},
      {"escape", Qt::Key_Escape, none, idle, {C::kHide, true}},
      {"shift+escape", Qt::Key_Escape, shift, idle, {C::kHide, true}},
      {"ctrl+alt+escape", Qt::Key_Escape, ctrl | alt, item, {C::kHide, true}},
      {"ctrl+y", Qt::Key_Y, ctrl, item, {C::kQuickLook, true}},
      {"ctrl+y with nothing selected is swallowed", Qt::Key_Y, ctrl, idle, {C::kNone, true}},
      {"ctrl+shift+y passes on", Qt::Key_Y, ctrl | shift, item, {}},
      {"meta+y passes on", Qt::Key_Y, meta, item, {}},
      {"ctrl+c copies the path", Qt::Key_C, ctrl, item, {C::kCopyPath, true}},
      {"ctrl+c with text selected in the field", Qt::Key_C, ctrl, field_selection, {}},
      {"ctrl+c with nothing selected", Qt::Key_C, ctrl, idle, {}},
      {"y alone types", Qt::Key_Y, none, item, {}},
      {"a letter types", Qt::Key_A, none, item, {}},
      {"down while composing", Qt::Key_Down, none, composing, {}},
      {"return while composing", Qt::Key_Return, none, composing, {}},
      {"escape while composing", Qt::Key_Escape, none, composing, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(decideKey(c.key, c.modifiers, c.context), c.want) << c.what;
}

TEST(StatusLineTest, Parts) {
  // The locale is fixed so that the grouping in "12,345" doesn't depend on the machine running the
  // test.
  const QLocale english(QLocale::English, QLocale::UnitedStates);
  struct Case {
    const char* query;
    bool loading, paused;
    int64_t pending;
    QString want;
  };
  // The line has a search part and an indexing part, joined by a dot only when both are there. A
  // query of nothing but white space has no search part, a pending count of 0 has no indexing
  // part, and a pause replaces the count: with 5 pending the line says only that indexing is
  // paused.
  const Case cases[] = {
      {"", false, false, 0, QString()},
      {" \n\t", false, false, 0, QString()},
      {"abc", true, false, 12, QStringLiteral("Searching\u2026  \u00B7  Indexing contents: 12 remaining")},
      {"abc", false, false, 12, QStringLiteral("Search complete  \u00B7  Indexing contents: 12 remaining")},
      {"", false, true, 5, QStringLiteral("Indexing paused")},
      {"abc", true, true, 5, QStringLiteral("Searching\u2026  \u00B7  Indexing paused")},
      {"", false, false, 1, QStringLiteral("Indexing contents: 1 remaining")},
      {"", false, false, 12345, QStringLiteral("Indexing contents: 12,345 remaining")},
      {" abc ", false, false, 0, QStringLiteral("Search complete")},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(statusLine(c.query, c.loading, c.paused, c.pending, english), c.want) << c.query << " " << c.pending;
  }
}

// Storage trouble of the index takes the indexing part's place: while the
// disk is full nothing is indexed, whatever is pending or paused.
TEST(StatusLineTest, StorageTroubleIsSaidInPlaceOfTheIndexingPart) {
  const QLocale english(QLocale::English, QLocale::UnitedStates);
  struct Case {
    const char* query;
    bool paused;
    IndexFault fault;
    QString want;
  };
  // All three run with 12 pending, and the second is paused as well, yet neither shows. The search
  // part keeps its place in front.
  const Case cases[] = {
      {"", false, IndexFault::kDiskFull, QStringLiteral("The disk holding the index is full")},
      {"abc", true, IndexFault::kIoError,
       QStringLiteral("Search complete  \u00B7  The index cannot be read or written")},
      {"abc", false, IndexFault::kDamaged, QStringLiteral("Search complete  \u00B7  The index is damaged")},
  };
  for (const auto& c : cases) EXPECT_EQ(statusLine(c.query, false, c.paused, 12, english, c.fault), c.want);
  // Damage has a sentence of its own and drops the engine's words; a full disk keeps them after
  // "Search failed: ".
  EXPECT_EQ(failureText({"database disk image is malformed", IndexFault::kDamaged}), "The index is damaged");
  EXPECT_EQ(failureText({"database or disk is full", IndexFault::kDiskFull}), "Search failed: database or disk is full");
}

// What an action's notice, an indexer that has not started and a failed
// search make of the line: the notice stands where the search part would;
// before indexing starts (the welcome is open) no search is complete over
// an index that holds nothing, and the line says when indexing starts
// unless the index itself is in trouble.
TEST(StatusLineTest, NoticesAndTheStartOfIndexing) {
  const QLocale english(QLocale::English, QLocale::UnitedStates);
  using Kind = Notice::Kind;
  struct Case {
    LauncherStatus status;
    QString want;
  };
  // The name "Editor %2" holds a placeholder on purpose: filled in by chained QString::arg calls,
  // its %2 would be replaced by the next argument. The last case has both a query and 3 pending,
  // and the start of indexing displaces both parts.
  const Case cases[] = {
      {{.query = "abc", .pendingContent = 12, .notice = Notice{Kind::kPathCopied, "a.txt"}},
       QStringLiteral("Path copied  \u00B7  Indexing contents: 12 remaining")},
      {{.query = "abc", .notice = Notice{Kind::kNoLongerThere, "report.pdf"}},
       QStringLiteral("\u201Creport.pdf\u201D is no longer there")},
      {{.query = "edi", .pausedByUser = true, .notice = Notice{Kind::kNoLongerInstalled, "Editor %2"}},
       QStringLiteral("\u201CEditor %2\u201D is no longer installed  \u00B7  Indexing paused")},
      {{.query = "", .indexingStarted = false}, QStringLiteral("Indexing starts when the welcome is finished")},
      {{.query = "abc", .anyLoading = false, .pendingContent = 3, .indexingStarted = false},
       QStringLiteral("Indexing starts when the welcome is finished")},
  };
  for (const auto& c : cases) EXPECT_EQ(statusLine(c.status, english), c.want) << c.status.query;
}

// The pending count follows the locale; a column's count never does.
TEST(StatusLineTest, PendingCountInTheLocaleColumnCountPlain) {
  const QLocale german(QLocale::German, QLocale::Germany);
  EXPECT_EQ(statusLine("", false, false, 12345, german), QStringLiteral("Indexing contents: 12.345 remaining"));
  // A default-constructed QLocale is the current default, kept here to be put back. The default
  // belongs to the whole process, so later tests would otherwise run in German. The checks between
  // are EXPECTs, so a failure still reaches the restore.
  const QLocale before;
  QLocale::setDefault(german);
  EXPECT_EQ(countText(12345), QStringLiteral("12345"));
  EXPECT_EQ(countText(0), QStringLiteral("0"));
  QLocale::setDefault(before);
}

TEST(FolderLineTest, ParentWithTheHomeAbbreviated) {
  struct Case {
    const char* path;
    const char* home;
    const char* want;
  };
  // The parent is taken first and the home shortened afterwards, which is why the home itself
  // gives "/home" and not "~". The home must match whole path components: "/home/meow" starts with
  // "/home/me" but stays as it is. A slash at the end of either argument changes nothing, and a
  // path without a slash has no folder to show.
  const Case cases[] = {
      {"/home/me/a.txt", "/home/me", "~"},
      {"/home/me/docs/a.txt", "/home/me", "~/docs"},
      {"/home/me/docs/", "/home/me", "~"},  // a folder's trailing slash
      {"/home/meow/x", "/home/me", "/home/meow"},
      {"/home/me", "/home/me", "/home"},
      {"/home/me/docs/a.txt", "/home/me/", "~/docs"},
      {"/a", "/home/me", "/"},
      {"/", "/home/me", "/"},
      {"/etc/passwd", "/", "/etc"},  // a home of "/" abbreviates nothing
      {"/srv/x", "", "/srv"},
      {"relative.txt", "/home/me", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(folderLine(c.path, c.home).toStdString(), c.want) << c.path << " " << c.home;
}

}  // namespace
}  // namespace ferrow::app
