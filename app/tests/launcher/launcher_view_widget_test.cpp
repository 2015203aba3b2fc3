// The real panel, view and key monitor on Qt's offscreen platform: keys
// delivered to the panel's window as the window system would, clicks on
// rows, the conditions of what shows, the row menu and the popover, and no
// outside text read as markup.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QSplitter>
#include <QTest>
#include <QAbstractButton>

#include "app/launcher/launcher_symbols.h"
#include "app/launcher/result_column_view.h"
#include "app/launcher/spinner.h"
#include "app/platform/x11_window_system.h"
#include "app/tests/launcher/launcher_rig.h"

namespace ferrow::app {
namespace {

using testing::answer;
using testing::hitAt;

// hits(2) gives "/home/me/docs/file 0.txt" and "/home/me/docs/file 1.txt". Another folder keeps
// the names and changes the paths, which is how a test makes the old rows disappear.
std::vector<SearchHit> hits(int n, const std::string& folder = "/home/me/docs") {
  return testing::numberedHits(n, folder + "/file");
}

// Each test gets a fresh rig whose names column finds five files. Scripts may be replaced before
// or after show(), and searches started later use the new one. Answers wait for the virtual clock,
// so a test can look at the loading state before it advances the clock.
class LauncherViewTest : public ::testing::Test {
 protected:
  void SetUp() override { rig_.backend->names = answer(hits(5)); }

  // May be called while the panel is already open; the focus test relies on that.
  void show() {
    rig_.controller.show();
    settle();
  }
  // Runs the deferred work of the launcher and of Qt.
  void settle() {
    // The launcher's tasks run first because they can change widgets, and the events this posts
    // are then delivered by Qt. Checks of layout or visibility made before both have run may see
    // the old state.
    rig_.main.runUntilIdle();
    QApplication::processEvents();
  }
  // Null until the panel has a native window, so call show() first. Keys sent here take the way
  // through the panel's window instead of going straight to the field.
  QWindow* window() { return rig_.panel().windowHandle(); }
  ResultColumnView& column(ColumnID c) { return *rig_.view().columnView(c); }
  QLineEdit& field() { return *rig_.view().field(); }
  // Gives the row without its column, and nullopt when nothing is selected.
  std::optional<int> selectedRow() {
    const auto& sel = rig_.model.selection();
    return sel ? std::optional<int>(sel->row) : std::nullopt;
  }
  // Compares the raw text, where a literal "&" is written "&&". Null means there is no such entry,
  // which one test uses to show that an entry is absent.
  QAction* entry(QMenu& menu, const QString& text) {
    for (QAction* a : menu.actions()) {
      if (a->text() == text) return a;
    }
    return nullptr;
  }

  // Declared before rig_, which keeps a reference to it: members are built in this order and
  // destroyed in reverse, so the window system outlives the controller using it.
  X11WindowSystem ws_;
  testing::LauncherRig rig_{ws_};
};

TEST_F(LauncherViewTest, OneRowPerDownPressAndTheFieldKeepsItsText) {
  show();
  rig_.search("file");
  // The first hit is selected as soon as the answer comes, so the presses below count from row 0.
  // A press handled twice on its way would land on row 2 instead of 1.
  ASSERT_EQ(selectedRow(), 0);
  QTest::keyClick(window(), Qt::Key_Down);
  EXPECT_EQ(selectedRow(), 1);
  QTest::keyClick(window(), Qt::Key_Down);
  EXPECT_EQ(selectedRow(), 2);
  QTest::keyClick(window(), Qt::Key_Up);
  EXPECT_EQ(selectedRow(), 1);
  EXPECT_EQ(field().text(), "file");
  QTest::keyClick(window(), Qt::Key_S);  // everything else is typed
  EXPECT_EQ(field().text(), "files");
  EXPECT_EQ(rig_.model.query(), "files");
}

TEST_F(LauncherViewTest, CtrlCCopiesTheFieldsSelectionElseTheSelectedPath) {
  show();
  rig_.search("report");
  // Without the focus the first Ctrl+C would have no field to reach, and the clipboard checks
  // below would mean nothing.
  ASSERT_TRUE(field().hasFocus());
  field().selectAll();
  QTest::keyClick(window(), Qt::Key_C, Qt::ControlModifier);
  // Two clipboards tell who handled the key. The model copies to the rig's fake one, while the
  // line edit copies its selected text to Qt's own; here only the second may have changed.
  EXPECT_TRUE(rig_.clipboard.texts.empty());
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "report");
  EXPECT_TRUE(rig_.controller.isPanelVisible());

  // The text stays and only its selection goes, so the same key now copies the path of the
  // selected row, row 0.
  field().deselect();
  QTest::keyClick(window(), Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(rig_.clipboard.texts, std::vector<std::string>{"/home/me/docs/file 0.txt"});
  EXPECT_TRUE(rig_.controller.isPanelVisible());
}

// Through the panel's window, as the keys come: a main-menu key runs its
// command and is not typed; Close and Minimize order the panel out as
// Escape does (a panel has nowhere to be minimised to) and leave it ready to
// show again.
TEST_F(LauncherViewTest, TheMainMenusKeysWorkInThePanel) {
  // Counts the runs: exactly one shows that the key was not handled twice on its way.
  int settings = 0;
  rig_.commands.set(Command::kOpenSettings, [&] { ++settings; });
  show();
  QTest::keyClick(window(), Qt::Key_Comma, Qt::ControlModifier);
  EXPECT_EQ(settings, 1);
  EXPECT_EQ(field().text(), "");
  for (const Qt::Key key : {Qt::Key_W, Qt::Key_M}) {
    show();
    // The window becomes active through an event of its own, which may come after show() returns.
    // The key is sent only once the panel is active again, since the round before closed it.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&rig_.panel())) << key;
    QTest::keyClick(window(), key, Qt::ControlModifier);
    settle();
    EXPECT_FALSE(rig_.controller.isPanelVisible()) << key;
    // The key monitor goes with the panel; one left behind could still take keys while the panel
    // is hidden.
    EXPECT_FALSE(rig_.controller.hasKeyMonitor()) << key;
    show();
    EXPECT_TRUE(rig_.controller.isPanelVisible()) << key;
    EXPECT_FALSE(rig_.panel().isMinimized()) << key;
  }
}

TEST_F(LauncherViewTest, TheFieldHasTheFocusAfterEveryShowAndAfterARowClick) {
  show();
  EXPECT_TRUE(field().hasFocus());
  rig_.search("file");
  QListView* list = column(ColumnID::names).list();
  const QRect third = list->visualRect(list->model()->index(2, 0));
  // An item view gets its mouse events on the viewport, and visualRect is in the viewport's
  // coordinates, so the row's centre needs no mapping.
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, third.center());
  EXPECT_EQ(selectedRow(), 2);
  EXPECT_TRUE(rig_.model.userHasNavigated());
  EXPECT_TRUE(field().hasFocus());

  // Takes the focus away while the panel stays open, so the next show() has to give it back and
  // can't lean on the window being opened anew. The show() after that must not lose a focus
  // already there.
  field().clearFocus();
  show();
  EXPECT_TRUE(field().hasFocus());
  show();
  EXPECT_TRUE(field().hasFocus());
}

TEST_F(LauncherViewTest, DoubleClickOpensTheRow) {
  show();
  rig_.search("file");
  QListView* list = column(ColumnID::names).list();
  // Through the window, as a real double click comes: press, release, press.
  const QPoint at = list->viewport()->mapTo(&rig_.panel(), list->visualRect(list->model()->index(1, 0)).center());
  // The position is in the panel's coordinates because the event goes to its window, and Qt finds
  // the list beneath. Row 1 is used so that opening the row selected by default, row 0, would be
  // noticed.
  QTest::mouseDClick(window(), Qt::LeftButton, {}, at);
  ASSERT_FALSE(rig_.workspace.requests.empty());
  EXPECT_EQ(rig_.workspace.requests.front().path, "/home/me/docs/file 1.txt");
  EXPECT_FALSE(rig_.controller.isPanelVisible());
}

TEST_F(LauncherViewTest, ClearButtonAndStatusLine) {
  show();
  QAbstractButton* clear = rig_.view().clearButton();
  QLabel* status = rig_.view().statusLabel();
  EXPECT_FALSE(clear->isVisible());
  EXPECT_EQ(status->text(), "");
  EXPECT_EQ(rig_.view().hintsLabel()->text(),
            "\u2191 \u2193 Select   \u2190 \u2192 Change column   \u21B5 Open   Ctrl+\u21B5 Reveal   Ctrl+Y Quick Look   "
            "Ctrl+C Copy Path");
  QStringList footer;
  for (QLabel* label : rig_.view().findChildren<QLabel*>()) footer << label->text();
  EXPECT_TRUE(footer.contains("Ferrow"));
  EXPECT_EQ(field().placeholderText(), "Search applications, file names and contents");

  // Blanks are text in the field, so there is something to clear, but they are no query, so the
  // status line stays empty.
  rig_.model.setQuery("   ");
  EXPECT_TRUE(clear->isVisible());
  EXPECT_EQ(status->text(), "");

  // The clock stands still after setQuery, which holds the searches open long enough to see the
  // loading text. Advancing it by 200 ms lets them answer.
  rig_.model.setQuery("abc");  // names and contents still loading
  EXPECT_EQ(status->text(), "Searching\u2026");
  rig_.clock.advance(std::chrono::milliseconds(200));
  EXPECT_EQ(status->text(), "Search complete");
  // News from the indexer must change the line at once, without a new search or a settle(). The
  // pause then hides the 3 remaining.
  rig_.indexer.setPendingContent(3);
  EXPECT_EQ(status->text(), "Search complete  \u00B7  Indexing contents: 3 remaining");
  rig_.indexer.setPausedByUser(true);
  EXPECT_EQ(status->text(), "Search complete  \u00B7  Indexing paused");

  // Clearing has to empty the model's query and the field together, or the field would show text
  // that is no longer searched for.
  QTest::mouseClick(clear, Qt::LeftButton);
  EXPECT_EQ(rig_.model.query(), "");
  EXPECT_EQ(field().text(), "");
  EXPECT_FALSE(clear->isVisible());
}

TEST_F(LauncherViewTest, CollapsedPaneIsAStripExpandedAtLeastTheMinimum) {
  show();
  QAbstractButton* chevron = column(ColumnID::names).collapseButton();
  EXPECT_EQ(chevron->toolTip(), "Collapse");
  QTest::mouseClick(chevron, Qt::LeftButton);
  // The new widths are read only after the deferred work and Qt's layout have run.
  settle();
  EXPECT_TRUE(rig_.model.column(ColumnID::names).collapsed);
  EXPECT_EQ(column(ColumnID::names).width(), 36);
  EXPECT_EQ(chevron->toolTip(), "Expand");
  // Title and count are hidden in a strip of 36 pixels, while the collapse button stays, being the
  // only thing here that brings the pane back. The other two panes keep at least 170.
  EXPECT_FALSE(column(ColumnID::names).titleLabel()->isVisible());
  EXPECT_FALSE(column(ColumnID::names).countLabel()->isVisible());
  for (ColumnID other : {ColumnID::apps, ColumnID::contents}) EXPECT_GE(column(other).width(), 170);

  QTest::mouseClick(chevron, Qt::LeftButton);
  settle();
  // Expanding must not leave the pane at its strip's width, nor let it grow past 400.
  EXPECT_GE(column(ColumnID::names).width(), 170);
  EXPECT_LE(column(ColumnID::names).width(), 400);
  testing::keepArtefact(rig_.panel(), "panel-empty");
}

TEST_F(LauncherViewTest, NoResultsOnlyForAnAnswerWithoutHits) {
  rig_.backend->names = answer({});
  show();
  ResultColumnView& names = column(ColumnID::names);
  for (ColumnID c : kAllColumns) EXPECT_FALSE(column(c).emptyLabel()->isVisible());  // blank query

  rig_.model.setQuery("abc");
  EXPECT_FALSE(names.emptyLabel()->isVisible());  // still loading
  EXPECT_TRUE(names.spinner()->isVisible());
  // The count is "0" both while loading and after an empty answer, so it can't tell the two apart.
  // The spinner and the empty label do.
  EXPECT_EQ(names.countLabel()->text(), "0");
  EXPECT_TRUE(column(ColumnID::apps).emptyLabel()->isVisible());  // answered at once, nothing found

  rig_.clock.advance(std::chrono::milliseconds(200));
  EXPECT_TRUE(names.emptyLabel()->isVisible());
  EXPECT_EQ(names.emptyLabel()->text(), "No results");
  EXPECT_FALSE(names.spinner()->isVisible());
  EXPECT_EQ(names.countLabel()->text(), "0");

  // The last answer was empty, but a blank query asks nothing, so the label has to go again.
  rig_.model.setQuery(" ");
  for (ColumnID c : kAllColumns) EXPECT_FALSE(column(c).emptyLabel()->isVisible());
}

// A search the engine could not answer is never an empty column: each says
// why, the indexer hears of the damage, and the footer offers the way out
// for as long as the index is damaged.
TEST_F(LauncherViewTest, ADamagedIndexIsSaidInTheColumnsAndTheFooterOffersARebuild) {
  // The two columns fail differently. This failure names a fault, the one below only a message, so
  // the indexer must be told of kDamaged once and of nothing for the locked database.
  rig_.backend->names = [](const std::string&, uint64_t) {
    return SearchOutcome(std::unexpected(SearchFailure{"database disk image is malformed", IndexFault::kDamaged}));
  };
  rig_.backend->contents = [](const std::string&, uint64_t) {
    return SearchOutcome(std::unexpected(SearchFailure{"database is locked"}));
  };
  show();
  rig_.search("abc");
  EXPECT_TRUE(column(ColumnID::names).emptyLabel()->isVisible());
  EXPECT_EQ(column(ColumnID::names).emptyLabel()->text(), "The index is damaged");
  EXPECT_EQ(column(ColumnID::contents).emptyLabel()->text(), "Search failed: database is locked");
  EXPECT_EQ(rig_.indexer.noted, std::vector<IndexFault>{IndexFault::kDamaged});

  QLabel* status = rig_.view().statusLabel();
  QAbstractButton* rebuild = rig_.view().rebuildLink();
  // A column's failure alone doesn't offer the rebuild; the link waits until the indexer itself
  // reports the damage.
  EXPECT_FALSE(rebuild->isVisible());
  // The pending count is set before the fault to show that the fault displaces it. It comes back
  // at the end of the test, when the index is sound again.
  rig_.indexer.setPendingContent(3);
  rig_.indexer.setIndexFault(IndexFault::kDamaged);
  EXPECT_EQ(status->text(), "The index is damaged");  // the columns say the search failed
  ASSERT_TRUE(rebuild->isVisible());
  EXPECT_EQ(rebuild->text(), "Rebuild Index");
  testing::keepArtefact(rig_.panel(), "panel-damaged");

  QTest::mouseClick(rebuild, Qt::LeftButton);
  ASSERT_EQ(rig_.indexer.rebuilds.size(), 1u);
  EXPECT_FALSE(rebuild->isVisible());  // not twice while it runs
  // The fake keeps the callback of each rebuild and the test calls it to end the attempt. A
  // message means failure: it is added to the line and the link returns for another try. nullopt
  // means success.
  rig_.indexer.rebuilds[0]("disk I/O error");
  EXPECT_EQ(status->text(), "The index is damaged  \u00B7  Rebuilding failed: disk I/O error");
  EXPECT_TRUE(rebuild->isVisible());

  QTest::mouseClick(rebuild, Qt::LeftButton);
  ASSERT_EQ(rig_.indexer.rebuilds.size(), 2u);
  rig_.indexer.setIndexFault(std::nullopt);  // the indexer's news comes before the answer
  // Scripts that succeed must be in place before the rebuild reports success, because that makes
  // the model ask "abc" again without the user typing.
  rig_.backend->names = answer({});
  rig_.backend->contents = answer({});
  rig_.indexer.rebuilds[1](std::nullopt);
  EXPECT_FALSE(rebuild->isVisible());
  rig_.clock.advance(std::chrono::milliseconds(200));  // the query is asked of the new index
  EXPECT_EQ(column(ColumnID::names).emptyLabel()->text(), "No results");
  EXPECT_EQ(status->text(), "Search complete  \u00B7  Indexing contents: 3 remaining");
}

// While the welcome is open nothing is indexed: the launcher says when
// indexing starts instead of a complete search and empty columns.
TEST_F(LauncherViewTest, BeforeIndexingStartsTheLauncherSaysWhenItWill) {
  // Set before the first show, so the line is right from the start, with an empty query too.
  rig_.indexer.setStarted(false);
  rig_.backend->names = answer({});
  show();
  QLabel* status = rig_.view().statusLabel();
  EXPECT_EQ(status->text(), "Indexing starts when the welcome is finished");
  rig_.model.setQuery("abc");
  rig_.clock.advance(std::chrono::milliseconds(200));
  EXPECT_EQ(status->text(), "Indexing starts when the welcome is finished");
  // Includes the applications column: before indexing starts, finding nothing is not put down to
  // the query in any of them.
  for (ColumnID c : kAllColumns) {
    EXPECT_TRUE(column(c).emptyLabel()->isVisible());
    EXPECT_EQ(column(c).emptyLabel()->text(), "Not indexed yet");
  }
  testing::keepArtefact(rig_.panel(), "panel-before-indexing");

  // A search that fails before indexing starts says so, not "Not indexed yet".
  rig_.backend->names = [](const std::string&, uint64_t) {
    return SearchOutcome(std::unexpected(SearchFailure{"database is locked"}));
  };
  // A changed text makes the model search again, this time with the failing script. The failure
  // belongs to the names column alone, so contents keeps "Not indexed yet".
  rig_.model.setQuery("abcd");
  rig_.clock.advance(std::chrono::milliseconds(200));
  EXPECT_EQ(column(ColumnID::names).emptyLabel()->text(), "Search failed: database is locked");
  EXPECT_EQ(column(ColumnID::contents).emptyLabel()->text(), "Not indexed yet");

  rig_.backend->names = answer({});
  rig_.model.setQuery("abc");
  rig_.clock.advance(std::chrono::milliseconds(200));
  // No search follows the start: the empty answer already there is only worded anew, from "Not
  // indexed yet" to "No results".
  rig_.indexer.setStarted(true);
  EXPECT_EQ(status->text(), "Search complete");
  EXPECT_EQ(column(ColumnID::names).emptyLabel()->text(), "No results");
}

TEST_F(LauncherViewTest, ListFollowsTheSelectionAndRowsShowAtMostTwoExcerptLines) {
  rig_.backend->names = answer(hits(150));
  const std::string word = "lorem ipsum dolor sit amet ";
  std::string long_text, longer_text;
  // The phrase has 27 characters, so this makes 1080 and the longer text 2160, both far more than
  // two lines of a column can hold.
  for (int i = 0; i < 40; ++i) long_text += word;
  longer_text = long_text + long_text;
  rig_.backend->contents = answer({hitAt("/home/me/none.txt"), hitAt("/home/me/short.txt", "a \u0002b\u0003 c"),
                                   hitAt("/home/me/long.txt", long_text), hitAt("/home/me/longer.txt", longer_text)});
  show();
  rig_.search("file");
  QListView* list = column(ColumnID::names).list();
  // From row 0, 120 steps end on row 120 of 150, far below the rows first in view, so the list
  // must have scrolled. The check wants the whole row inside the viewport, not just a part of it.
  for (int i = 0; i < 120; ++i) rig_.model.moveRow(1);
  settle();
  const QRect row = list->visualRect(list->model()->index(120, 0));
  EXPECT_TRUE(list->viewport()->rect().contains(row)) << row.x() << "," << row.y() << " " << row.width();

  QListView* contents = column(ColumnID::contents).list();
  auto height = [&](int r) { return contents->visualRect(contents->model()->index(r, 0)).height(); };
  // No excerpt, one line and two lines give growing heights. Row 3 has twice the text of row 2 and
  // the same height, which shows the limit.
  EXPECT_GT(height(1), height(0));
  EXPECT_GT(height(2), height(1));
  EXPECT_EQ(height(3), height(2));
  rig_.model.select(ColumnID::contents, 2);
  settle();
  testing::keepArtefact(rig_.panel(), "panel-results");
}

TEST_F(LauncherViewTest, MenuEntriesThatDismissAndThoseThatKeepThePanel) {
  // Twenty choices exceed the twelve that Open With lists, and each name holds an "&" that a menu
  // would take for a shortcut mark.
  for (int i = 0; i < 20; ++i) rig_.workspace.choices.push_back({"app" + std::to_string(i), "Tom & Jerry " + std::to_string(i)});
  struct Case {
    QString entry;
    bool dismisses;
  };
  const Case cases[] = {
      {"Open", true}, {"Reveal in File Manager", true}, {"Copy Path", false}, {"Quick Look", false}, {"Get Info", false},
  };
  // Every round shows the panel again because the one before may have dismissed it. The order
  // matters after the loop: Get Info comes last, so its popover is still there to be found.
  for (const auto& c : cases) {
    show();
    rig_.search("file");
    QMenu* menu = column(ColumnID::names).rowMenu(1);
    QStringList titles;
    for (QAction* a : menu->actions()) titles << a->text();
    EXPECT_EQ(titles, QStringList({"Open", "Open With", "Reveal in File Manager", "Copy Path", "Quick Look", "Get Info"}));
    entry(*menu, c.entry)->trigger();
    // The menu belongs to the caller, who deletes it once the entry has been triggered.
    delete menu;
    settle();
    EXPECT_EQ(!rig_.controller.isPanelVisible(), c.dismisses) << c.entry.toStdString();
  }
  // Five entries ran and only Copy Path wrote to the clipboard, with the path of row 1, whose menu
  // was opened, and not of the selected row 0.
  EXPECT_EQ(rig_.clipboard.texts, std::vector<std::string>{"/home/me/docs/file 1.txt"});
  EXPECT_NE(rig_.view().popover(), nullptr);
  EXPECT_EQ(rig_.quickLook.url(), "/home/me/docs/file 1.txt");

  // Open With: the first 12, "&" shown as itself, and it dismisses.
  show();
  rig_.search("file");
  QMenu* menu = column(ColumnID::names).rowMenu(0);
  QMenu* with = entry(*menu, "Open With")->menu();
  ASSERT_EQ(with->actions().size(), 12);
  EXPECT_EQ(with->actions().front()->text(), "Tom && Jerry 0");
  // Index 3 is the choice "app3", so the request must carry that id and not the name shown.
  with->actions()[3]->trigger();
  delete menu;
  EXPECT_EQ(rig_.workspace.requests.back(),
            (testing::FakeWorkspace::Request{testing::FakeWorkspace::Kind::kOpenWith, "/home/me/docs/file 0.txt", "app3"}));
  EXPECT_FALSE(rig_.controller.isPanelVisible());

  // An application has no Open With.
  rig_.backend->apps = answer({hitAt("/usr/share/applications/editor.desktop")});
  show();
  rig_.search("edit");
  menu = column(ColumnID::apps).rowMenu(0);
  EXPECT_EQ(entry(*menu, "Open With"), nullptr);
  delete menu;
}

TEST_F(LauncherViewTest, PopoverClosesWhenItsRowGoes) {
  show();
  rig_.search("file");
  column(ColumnID::names).showInfo(1);
  // A QPointer turns null when its widget is deleted, so the checks below work whether the popover
  // is hidden or already destroyed.
  QPointer<QWidget> popover = rig_.view().popover();
  ASSERT_TRUE(popover);
  EXPECT_TRUE(popover->isVisible());
  EXPECT_EQ(popover->width(), 340);
  testing::keepArtefact(*popover, "popover");

  rig_.search("files");  // the same hits at the same places: the same rows
  EXPECT_TRUE(popover && popover->isVisible());
  // The names and rows stay the same and only the folder differs. The popover has to close all the
  // same, so a row is known by its path and not by its number.
  rig_.backend->names = answer(hits(5, "/elsewhere"));
  rig_.search("filed");
  settle();
  EXPECT_FALSE(popover && popover->isVisible());
  EXPECT_EQ(rig_.view().popover(), nullptr);
}

TEST_F(LauncherViewTest, SuggestionLink) {
  rig_.backend->contents = [](const std::string&, uint64_t) {
    SearchAnswer a;
    a.suggestion = "mismatched";
    return SearchOutcome(a);
  };
  show();
  EXPECT_FALSE(rig_.view().suggestionLink()->isVisible());
  // The answer has a suggestion and no hits. Clicking the link must put the suggested word into
  // both the model and the field.
  rig_.search("mimsatched");
  ASSERT_TRUE(rig_.view().suggestionLink()->isVisible());
  EXPECT_EQ(rig_.view().suggestionLink()->text(), "Did you mean \"mismatched\"?");
  QTest::mouseClick(rig_.view().suggestionLink(), Qt::LeftButton);
  EXPECT_EQ(rig_.model.query(), "mismatched");
  EXPECT_EQ(field().text(), "mismatched");

  rig_.backend->contents = [](const std::string&, uint64_t) {
    SearchAnswer a;
    a.suggestion = "";
    return SearchOutcome(a);
  };
  // The new answer replaces the old one, and the link of the earlier search must not outlive it.
  rig_.search("other");
  EXPECT_FALSE(rig_.view().suggestionLink()->isVisible());
}

TEST_F(LauncherViewTest, NoOutsideTextIsReadAsMarkup) {
  // Tags go into every text that comes from outside: folder, file name, excerpt, suggestion and
  // application name. The %1 and %2 are there to catch a second round of QString::arg over text
  // already filled in.
  const std::string markup_dir = "/home/me/<img src=x>";
  rig_.backend->names = answer({hitAt(markup_dir + "/<b>bold</b>.txt")});
  rig_.backend->contents = [&](const std::string&, uint64_t) {
    SearchAnswer a;
    a.results = {hitAt(markup_dir + "/<i>c</i>.txt", "<u>under</u> \u0002%1\u0003")};
    a.suggestion = "<u>%1 %2</u>";
    return SearchOutcome(a);
  };
  for (int i = 0; i < 2; ++i) rig_.workspace.choices.push_back({"id", "<b>App</b> & Co"});
  show();
  rig_.search("x");
  EXPECT_EQ(rig_.view().suggestionLink()->text(), "Did you mean \"<u>%1 %2</u>\"?");
  column(ColumnID::names).showInfo(0);
  QWidget* popover = rig_.view().popover();
  ASSERT_NE(popover, nullptr);
  QStringList popover_texts;
  for (QLabel* label : popover->findChildren<QLabel*>()) popover_texts << label->text();
  EXPECT_TRUE(popover_texts.contains(QString::fromStdString(markup_dir + "/<b>bold</b>.txt")));

  // findChildren returns descendants and not the widget itself, so the popover is searched as a
  // root of its own, whoever its parent is.
  for (QWidget* root : {static_cast<QWidget*>(&rig_.panel()), popover}) {
    for (QLabel* label : root->findChildren<QLabel*>()) {
      // A QLabel left on its default format guesses from the text and would render the tags, so
      // each label has to be set to plain text, including those that hold no outside text today.
      EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
    }
    for (QWidget* w : root->findChildren<QWidget*>()) {
      // Tool tips have no format to set: Qt guesses from the text. The text itself must therefore
      // not look like markup.
      EXPECT_FALSE(Qt::mightBeRichText(w->toolTip())) << w->toolTip().toStdString();
    }
  }
  QMenu* menu = column(ColumnID::names).rowMenu(0);
  // Menus draw tags as they are, so only the "&" needs doubling here.
  EXPECT_EQ(entry(*menu, "Open With")->menu()->actions().front()->text(), "<b>App</b> && Co");
  delete menu;
  testing::keepArtefact(rig_.panel(), "panel-markup");
}

}  // namespace
}  // namespace ferrow::app
