/*
 * Assembles the help window as one scrolling page of stacked sections, under a menu bar and a
 * brand header that stay put. The wording comes from localized() literals, while the modifier and
 * example tables supply queries shown exactly as typed. Only the opening paragraph changes
 * afterwards: build() renders it from the current Reach and subscribes to later values. The card
 * and the buttons at the end hand their addresses to the opener. show() builds on first use, then
 * places and raises the same window.
 */
#include "app/windows/help_window.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app/shell/app_icon.h"
#include "app/shell/brand_header.h"
#include "app/shell/finder_key.h"
#include "app/shell/localized.h"
#include "app/shell/parlo_card.h"
#include "app/windows/address_opener.h"
#include "app/windows/feedback.h"
#include "app/windows/text_styles.h"
#include "app/windows/window_placement.h"

namespace ferrow::app {
namespace {

// Each modifier row has a layout of its own, so only a fixed width lines the explanations up under
// each other.
constexpr int kModifierColumnWidth = 150;
constexpr int kTypedTextSize = 13;

// Wrapping is required here: the page's horizontal scroll bar is switched off, so an unwrapped
// long line would be cut off.
QLabel* paragraph(const QString& text, QWidget* parent) {
  QLabel* label = plainLabel(text, parent);
  label->setWordWrap(true);
  return label;
}

// A title in the accent colour over a paragraph; returns the paragraph.
QLabel* addSection(QVBoxLayout& page, QWidget& owner, const char* title, const QString& body) {
  // Created without a parent; page.addLayout() below takes ownership. Its spacing of 6 is tighter
  // than the page's 18, which keeps a title visibly attached to its own paragraph.
  auto* box = new QVBoxLayout;
  box->setSpacing(6);
  QLabel* heading = plainLabel(localized(title), &owner);
  heading->setFont(title2Font(heading->font()));
  showInAccent(*heading, owner);
  QLabel* text = paragraph(body, &owner);
  box->addWidget(heading);
  box->addWidget(text);
  page.addLayout(box);
  return text;
}

// For text the user has to type literally, so it bypasses localized().
QLabel* typedText(const char* text, QWidget& owner) {
  QLabel* label = plainLabel(QString::fromUtf8(text), &owner);
  label->setFont(monospaceFont(kTypedTextSize));
  return label;
}

// Lays out both tables in one block: a row for each modifier, then the example queries. A new
// entry in helpModifiers() or helpExamples() appears without any change here.
void addModifiers(QVBoxLayout& page, QWidget& owner) {
  auto* block = new QVBoxLayout;
  block->setSpacing(8);
  QLabel* heading = plainLabel(localized("Search modifiers"), &owner);
  heading->setFont(title2Font(heading->font()));
  showInAccent(*heading, owner);
  block->addWidget(heading);
  QLabel* intro =
      paragraph(localized("Optional. Type them in the same search box, in any order, along with your normal words."), &owner);
  showAsSecondary(*intro, owner);
  block->addWidget(intro);

  for (const HelpModifier& modifier : helpModifiers()) {
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    QLabel* typed = typedText(modifier.typed, owner);
    typed->setObjectName(QStringLiteral("modifier"));
    // Starts from the monospace font that typedText() has just set, so this must come after that
    // call.
    typed->setFont(headlineFont(typed->font()));
    typed->setFixedWidth(kModifierColumnWidth);
    showInAccent(*typed, owner);
    QLabel* explanation = paragraph(localized(modifier.explanation), &owner);
    explanation->setObjectName(QStringLiteral("explanation"));
    // Top alignment keeps the short modifier beside the first line of an explanation that wraps.
    // The explanation's stretch of 1 gives it all the width the fixed column leaves.
    row->addWidget(typed, 0, Qt::AlignTop);
    row->addWidget(explanation, 1, Qt::AlignTop);
    block->addLayout(row);
  }

  QLabel* examples = plainLabel(localized("Examples"), &owner);
  examples->setFont(headlineFont(examples->font()));
  block->addSpacing(6);
  block->addWidget(examples);
  for (const char* example : helpExamples()) {
    QLabel* line = typedText(example, owner);
    line->setObjectName(QStringLiteral("example"));
    block->addWidget(line);
  }
  page.addLayout(block);
}

QString somethingWrongParagraph() {
  return localized("Choose Diagnostics from the Help menu, then Copy Diagnostics, and send it to support.") + u' ' +
         localized("More help: ") + helpShortAddress();
}

}  // namespace

// Built on the first call and kept for the rest of the run, so references to it stay valid. The
// explanations are English keys that addModifiers() passes through localized(); the typed forms
// are shown as they stand, including the quotation marks of the phrase search.
const std::vector<HelpModifier>& helpModifiers() {
  static const std::vector<HelpModifier> rows = {
      {"type:pdf",
       "Only that kind of file. Extensions (pdf, docx) or kinds: image, video, audio, doc, sheet, slides, text, "
       "archive, code, app, folder."},
      {"modified:7d", "Changed within the last 7 days. Use h, d, w, m, y, or today, yesterday, week, month, year."},
      {"name:Firefox", "Match file names only, not what is inside the files."},
      {"folder:Documents", "Only inside a folder with that name, or under a full path."},
      {"size:>100MB", "Bigger or smaller than a size. Use >, >=, <, <=. Units: KB, MB, GB."},
      {"\"exact phrase\"", "Words together in that order."},
  };
  return rows;
}

const std::vector<const char*>& helpExamples() {
  static const std::vector<const char*> examples = {"invoice type:pdf modified:30d", "type:video size:>1GB",
                                                    "contract folder:Documents", "name:budget type:sheet"};
  return examples;
}

// The state decides what is said about the shortcut, and the tray decides the way in that is
// offered besides it. With kTaken and no tray, for example, the text names the shortcut as held
// elsewhere and ends with "until then, start Ferrow again."
QString openingParagraph(const Reach& reach) {
  QString way;
  // Each case must set way: a state without one would leave it empty, with no %1 to receive the
  // shortcut.
  switch (reach.state) {
    case ShortcutState::kRegistered:
      way = reach.tray ? localized("Press %1 anywhere, or choose Open Ferrow from the tray icon.")
                       : localized("Press %1 anywhere, or start Ferrow again.");
      break;
    case ShortcutState::kTaken:
      way = reach.tray ? localized("%1 is unavailable: another application holds it. Choose a shortcut in Settings; "
                                   "until then, choose Open Ferrow from the tray icon.")
                       : localized("%1 is unavailable: another application holds it. Choose a shortcut in Settings; "
                                   "until then, start Ferrow again.");
      break;
    case ShortcutState::kNoGlobalKeys:
      way = reach.tray ? localized("%1 is unavailable: this desktop gives no application a shortcut of its own. Bind "
                                   "one to Ferrow in the desktop's keyboard settings, or choose Open Ferrow from the "
                                   "tray icon.")
                       : localized("%1 is unavailable: this desktop gives no application a shortcut of its own. Bind "
                                   "one to Ferrow in the desktop's keyboard settings, or start Ferrow again.");
      break;
  }
  // The two sentences are filled in separately before they are joined. Both use %1, and a single
  // arg() on the joined text would put the shortcut into both places.
  return way.arg(reach.shortcut) + u' ' +
         localized("Start typing. Press Return to open the top result, the arrow keys to choose another, and Escape "
                   "to close. Turn on %1 in the file manager in Settings to also use that shortcut inside the "
                   "file manager.")
             .arg(FinderKey::kFind.displayString());
}

HelpWindowController::HelpWindowController(const Published<Reach>& reach, AddressOpener& addresses,
                                           Commands* commands, WindowSystem* windows)
    : reach_(reach), addresses_(addresses), commands_(commands), windows_(windows) {}

// Defined here, where QWidget is a complete type: the header only forward-declares it, and
// destroying the unique_ptr needs the full class. following_ is declared after window_ and so goes
// first, before the label its callback writes to.
HelpWindowController::~HelpWindowController() = default;

void HelpWindowController::show() {
  if (!window_) build();
  placeOnScreen(*window_, windows_, Placement::kCentred);
  bringToFront(*window_);
}

void HelpWindowController::build() {
  window_ = std::make_unique<QWidget>();
  window_->setWindowTitle(localized("%1 Help").arg(QStringLiteral("Ferrow")));
  window_->setWindowIcon(appIcon());
  window_->setMinimumSize(560, 560);
  window_->resize(560, 560);

  auto* page = new QWidget;
  auto* content = new QVBoxLayout(page);
  content->setContentsMargins(28, 28, 28, 28);
  content->setSpacing(18);

  // The empty body is a placeholder; the label is kept so that the first text and every later one
  // come from openingParagraph().
  QLabel* opening = addSection(*content, *page, "Opening the search box", QString());
  opening->setObjectName(QStringLiteral("opening"));
  opening->setText(openingParagraph(reach_.get()));
  // The captured label lives as long as window_, which is assigned once and not replaced while the
  // controller exists.
  following_ = reach_.observe([opening](const Reach& now) { opening->setText(openingParagraph(now)); });

  addSection(*content, *page, "What you can search",
             localized("File names, folder names, apps, and the words inside documents (PDF, Word, Pages, Excel, "
                       "text, code and more). Type part of a name; you do not need exact spelling or order."));
  addModifiers(*content, *page);
  addSection(*content, *page, "Settings",
             localized("General: the shortcut, launch at login, and %1 in the file manager.\n"
                       "Locations: the folders Ferrow searches. Add or remove folders.\n"
                       "Desktop Indexer: turn desktop file indexing off or back on.")
                 .arg(FinderKey::kFind.displayString()));
  addSection(*content, *page, "Permissions",
             localized("Ferrow can only see folders Linux lets it read. Folders it cannot read are skipped quietly."));
  addSection(*content, *page, "Something wrong?", somethingWrongParagraph())
      ->setObjectName(QStringLiteral("somethingWrong"));

  content->addSpacing(6);
  content->addWidget(new ParloCard([this](const QUrl& url) { addresses_.open(url.toString(QUrl::FullyEncoded)); }, page));
  auto* feedback = new QPushButton(localized("Send Feedback"), page);
  feedback->setObjectName(QStringLiteral("feedback"));
  // With page as the context object, the connection ends when the page is destroyed, so the
  // captured controller is not reached through a button that is gone.
  QObject::connect(feedback, &QPushButton::clicked, page, [this] { Feedback::open(addresses_); });
  content->addWidget(feedback, 0, Qt::AlignLeft);
  auto* online = new QPushButton(localized("Open the help page online"), page);
  online->setObjectName(QStringLiteral("helpPage"));
  QObject::connect(online, &QPushButton::clicked, page,
                   [this] { addresses_.open(siteURL(QStringLiteral("help"))); });
  content->addWidget(online, 0, Qt::AlignLeft);
  // Takes up spare height, so that a tall window leaves its gap below the last button and not
  // between the sections.
  content->addStretch(1);

  auto* scroll = new QScrollArea;
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);  // paragraphs wrap
  // Hands the parentless page to the scroll area. Because the area is widget-resizable, the page
  // follows its width, which is what makes the paragraphs wrap again on a resize.
  scroll->setWidget(page);

  auto* layout = new QVBoxLayout(window_.get());
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  addMenuBar(*layout, *window_, commands_);
  layout->addWidget(new BrandHeader(QStringLiteral("Ferrow Help"), QStringLiteral("Shortcuts, search modifiers and settings")));
  layout->addWidget(scroll);
}

}  // namespace ferrow::app
