/*
 * Runs the welcome window from its first show() to a single completion. The keyboard row follows
 * the published Reach, and each change measures the fixed-size window anew. "Get Started" requests
 * the folder listing and its return completes onboarding; closing the window completes it as well.
 * Both paths meet in finish(), which stores the done flag and calls onFinish. finished_ lets that
 * happen once, and shuttingDown_ blocks it while the application quits.
 */
#include "app/windows/onboarding.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

#include "app/shell/app_icon.h"
#include "app/shell/app_settings.h"
#include "app/shell/brand_header.h"
#include "app/shell/folder_access.h"
#include "app/shell/icon_view.h"
#include "app/shell/localized.h"
#include "app/windows/closable_window.h"
#include "app/windows/step_symbols.h"
#include "app/windows/text_styles.h"
#include "app/windows/window_placement.h"

namespace ferrow::app {
namespace {

// The window's only width. showReach() derives the height from it.
constexpr int kWidth = 560;

QString keyboardTitle(const Reach& reach) {
  switch (reach.state) {
    case ShortcutState::kRegistered:
      return localized("Open it with %1").arg(reach.shortcut);
    case ShortcutState::kTaken:
      return localized("Open it with %1 — unavailable: another application holds it. Choose a shortcut in Settings.")
          .arg(reach.shortcut);
    case ShortcutState::kNoGlobalKeys:
      return localized("Open it with %1 — unavailable: this desktop gives no application a shortcut of its own. "
                       "Bind one to Ferrow in the desktop's keyboard settings.")
          .arg(reach.shortcut);
  }
  // Reached only by a value outside the enumerators.
  return {};
}

// An unavailable shortcut's title already says what to do about it.
QString keyboardDetail(const Reach& reach) {
  // Without a tray this is empty, and showReach() then hides the detail label altogether.
  if (reach.state != ShortcutState::kRegistered) return reach.tray ? localized("The tray icon opens it too.") : QString();
  return reach.tray ? localized("You can change the shortcut in Settings. The tray icon opens it too.")
                    : localized("You can change the shortcut in Settings.");
}

struct StepLabels {
  QLabel* title;
  QLabel* detail;
};

// One explanatory row: a symbol 30 wide, a title over a detail, both
// wrapping.
StepLabels addStep(QVBoxLayout& layout, QWidget& owner, StepSymbol symbol, const QString& title,
                   const QString& detail) {
  auto* row = new QHBoxLayout;
  row->setSpacing(12);
  auto* icon = new IconView(stepSymbol(symbol), QSize(30, 24), &owner);
  row->addWidget(icon, 0, Qt::AlignTop);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  QLabel* heading = plainLabel(title, &owner);
  heading->setFont(headlineFont(heading->font()));
  heading->setWordWrap(true);
  QLabel* text = plainLabel(detail, &owner);
  text->setWordWrap(true);
  showAsSecondary(*text, owner);
  texts->addWidget(heading);
  texts->addWidget(text);
  row->addLayout(texts, 1);
  layout.addLayout(row);
  // Returned for the keyboard row, whose texts change later. The other steps are fixed once built,
  // and build() drops their result.
  return {heading, text};
}

}  // namespace

OnboardingController::OnboardingController(DefaultsStore& store, Executor& main, Executor& pool,
                                           Commands* commands, const platform::FileSystem& fs, WindowSystem* windows)
    : store_(store), main_(main), pool_(pool), commands_(commands), fs_(fs), windows_(windows) {}

OnboardingController::~OnboardingController() = default;

bool OnboardingController::done(const DefaultsStore& store) {
  // A missing value counts as not done.
  return store.boolean(defaults_key::kOnboardingDone).value_or(false);
}

QWidget* OnboardingController::window() const { return window_.get(); }

// Once onboarding has finished in this run, the call does nothing and the new onFinish is neither
// kept nor called. While the window is still open, a repeated call replaces the earlier onFinish
// and leaves the window where it is.
void OnboardingController::show(const Published<Reach>& reach, std::function<void()> onFinish) {
  if (finished_) return;
  onFinish_ = std::move(onFinish);
  const bool first = !window_;
  if (first) build();
  // build() leaves the keyboard row blank and the window unsized, so this has to run before the
  // window is brought to the front.
  showReach(reach.get(), first ? Placement::kCentred : Placement::kKept);
  // Assigning to following_ gives up the subscription of an earlier show().
  following_ = reach.observe([this](const Reach& now) { showReach(now, Placement::kKept); });
  bringToFront(*window_);
}

// The order matters: the texts and the label's visibility determine the height, and the height
// determines where the window fits on the screen.
void OnboardingController::showReach(const Reach& reach, Placement where) {
  keyboardTitle_->setText(keyboardTitle(reach));
  keyboardDetail_->setText(keyboardDetail(reach));
  // A hidden label takes no room in the layout; an empty visible one would still add a line to the
  // height measured next.
  keyboardDetail_->setVisible(!keyboardDetail_->text().isEmpty());
  // Not resizable: the height of the wrapped texts at this width, which a
  // longer text may push off the screen.
  const int height = window_->heightForWidth(kWidth);
  // heightForWidth() gives -1 when the layout's height does not depend on its width; the size hint
  // then stands in.
  window_->setFixedSize(kWidth, height > 0 ? height : window_->sizeHint().height());
  placeOnScreen(*window_, windows_, where);
}

// To be called before the windows are closed on quitting. finish() then returns early, so that
// close is not recorded as completed onboarding and does not call onFinish.
void OnboardingController::shutDown() { shuttingDown_ = true; }

void OnboardingController::build() {
  // Closing the window counts as completing onboarding, just like the button.
  window_ = std::make_unique<ClosableWindow>([this] { finish(); });
  window_->setWindowTitle(localized("Welcome to Ferrow"));
  window_->setWindowIcon(appIcon());
  // No maximise button is requested, in keeping with the fixed size that showReach() sets.
  window_->setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::WindowMinimizeButtonHint);
  QWidget& owner = *window_;

  auto* outer = new QVBoxLayout(&owner);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  addMenuBar(*outer, owner, commands_);
  outer->addWidget(new BrandHeader(QStringLiteral("Welcome to Ferrow"), QStringLiteral("Find what you asked for.")));
  auto* body = new QVBoxLayout;
  body->setContentsMargins(28, 28, 28, 28);
  body->setSpacing(16);
  outer->addLayout(body);

  QLabel* intro = plainLabel(localized("Find what you asked for. Three columns, three kinds of search: applications, "
                                       "file names and file contents."),
                             &owner);
  intro->setWordWrap(true);
  showAsSecondary(*intro, owner);
  body->addWidget(intro);

  // Added with empty texts to hold the row's place at the top; showReach() fills them in.
  const StepLabels keyboard = addStep(*body, owner, StepSymbol::kKeyboard, QString(), QString());
  keyboardTitle_ = keyboard.title;
  keyboardTitle_->setObjectName(QStringLiteral("keyboardTitle"));
  keyboardDetail_ = keyboard.detail;
  keyboardDetail_->setObjectName(QStringLiteral("keyboardDetail"));
  addStep(*body, owner, StepSymbol::kFolder, localized("Ferrow reads your folders"),
          localized("Ferrow indexes the folders your account can read. It searches your home folder and your "
                    "applications automatically, and everything stays on this computer."));
  addStep(*body, owner, StepSymbol::kSliders, localized("Narrow a search with modifiers"),
          localized("Type things like type:pdf, modified:7d or size:>100MB along with your words. Open Help from the "
                    "Help menu for the full list."));
  addStep(*body, owner, StepSymbol::kClock, localized("Indexing runs in the background"),
          localized("Indexing starts after you continue. Applications and file names are ready first. File contents "
                    "follow at low priority, and you can search before that finishes."));

  auto* actions = new QHBoxLayout;
  actions->setContentsMargins(0, 4, 0, 0);
  mainButton_ = new QPushButton(localized("Get Started"), &owner);
  mainButton_->setObjectName(QStringLiteral("getStarted"));
  showAsProminent(*mainButton_, owner);
  QObject::connect(mainButton_, &QPushButton::clicked, &owner, [this] { startAsking(); });
  asking_ = plainLabel(localized("Reading your folders…"), &owner);
  asking_->setObjectName(QStringLiteral("asking"));
  asking_->setVisible(false);
  showAsSecondary(*asking_, owner);
  actions->addWidget(mainButton_);
  actions->addWidget(asking_);
  actions->addStretch(1);
  body->addLayout(actions);

  // A plain window has no default button: Return and Enter press it here.
  for (const auto key : {Qt::Key_Return, Qt::Key_Enter}) {
    // Return and the keypad's Enter are different keys to Qt, so each needs a shortcut of its own.
    // click() does nothing on a disabled button, so the keys are blocked during the listing too.
    auto* shortcut = new QShortcut(QKeySequence(key), &owner);
    QObject::connect(shortcut, &QShortcut::activated, mainButton_, &QPushButton::click);
  }
}

// Disabled while asking, so the listing cannot start twice.
void OnboardingController::startAsking() {
  mainButton_->setEnabled(false);
  asking_->setVisible(true);
  // The callback may arrive after the controller is gone. It therefore holds only a weak reference
  // to alive_ and checks that before it touches this.
  FolderAccess::requestAll(pool_, main_, [this, alive = std::weak_ptr<int>(alive_)] {
    if (!alive.expired()) folderListingReturned();
  }, fs_);
}

// Also runs when the user closed the window during the listing. finish() has then done its work
// already and returns at once.
void OnboardingController::folderListingReturned() {
  asking_->setVisible(false);
  mainButton_->setEnabled(true);
  // Completes before closing, so that onFinish runs from here and not from inside the window's
  // close handling. onFinish must leave this controller alive, because window_ is used on the next
  // line.
  finish();
  window_->close();  // its close finds onboarding finished already
}

void OnboardingController::finish() {
  if (finished_ || shuttingDown_) return;
  // Set before onFinish is called: if that closes the window, the nested finish() stops at the
  // check above.
  finished_ = true;
  // A failed save is reported by the store; the value holds for this run.
  (void)store_.setBool(defaults_key::kOnboardingDone, true);
  // The member is emptied before the call, so the callback and whatever it captured are released
  // right after it has run. An empty onFinish is skipped.
  if (auto onFinish = std::exchange(onFinish_, nullptr)) onFinish();
}

}  // namespace ferrow::app
