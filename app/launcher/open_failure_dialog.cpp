/*
 * Turns an OpenFailure into a dialog that says what did not happen, why, and what the user can do
 * instead. The small predicates at the top decide which case applies and which actions are
 * offered. The texts and the buttons both ask these predicates, so a change to one of them alters
 * the wording and the actions together. The constructor builds the texts and the layout, then
 * addButtons appends the button row, whose actions go through the Workspace and close the dialog.
 */
#include "app/launcher/open_failure_dialog.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include <filesystem>
#include <optional>

#include "app/launcher/launcher_texts.h"
#include "app/shell/localized.h"
#include "app/windows/text_styles.h"

namespace ferrow::app {

namespace {

using Kind = OpenFailure::Kind;

QString text(const std::string& utf8) { return QString::fromStdString(utf8); }

// The last component alone: "/home/a/b.txt" gives "b.txt".
QString fileName(const std::string& path) { return text(std::filesystem::path(path).filename().string()); }

// "inode/directory" is the shared MIME database's name for a folder.
bool isFolder(const OpenFailure& failure) { return failure.contentType == "inode/directory"; }

// The shared MIME database's name for data of no known type.
bool typeUnknown(const OpenFailure& failure) { return failure.contentType == "application/octet-stream"; }

// Without a program for folders the file manager is what is missing.
bool noFileManager(const OpenFailure& failure) {
  return failure.kind == Kind::kNoFileManager || (failure.kind == Kind::kNoApplication && isFolder(failure));
}

// An empty list of applications would leave the button with an empty menu, so it is not offered
// then.
bool offersOpenWith(const OpenFailure& failure) {
  return (failure.kind == Kind::kNoApplication || failure.kind == Kind::kOpenerDidNotStart) &&
         !failure.openWith.empty();
}

// With kNoApplication a text file gets the button but a folder does not: for a folder, the file
// manager itself is what is missing.
bool offersFileManager(const OpenFailure& failure) {
  return (failure.kind == Kind::kNoApplication || failure.kind == Kind::kOpenerDidNotStart) && !noFileManager(failure);
}

// The first line: what did not happen.
QString headline(const OpenFailure& failure) {
  // Tested before the switch, because a folder that no application opens has the kind
  // kNoApplication and would otherwise get that case's text. kNoFileManager returns here too, so
  // its case below only completes the switch.
  if (noFileManager(failure)) {
    return (failure.kind == Kind::kNoFileManager ? localized("No file manager is installed to show “%1”.")
                                                 : localized("No file manager is installed to open “%1”."))
        .arg(fileName(failure.path));
  }
  switch (failure.kind) {
    case Kind::kNoApplication:
      return localized("No application can open “%1”.").arg(fileName(failure.path));
    case Kind::kOpenerDidNotStart:
      return localized("“%1” could not be opened.").arg(fileName(failure.path));
    case Kind::kApplicationDidNotStart:
      return localized("%1 could not be started.")
          .arg(failure.application.empty() ? fileName(failure.path) : text(failure.application));
    case Kind::kGone:
      return localized("“%1” is no longer there.").arg(fileName(failure.path));
    case Kind::kNoFileManager:
      break;
  }
  return {};
}

// Why.
std::optional<QString> reason(const OpenFailure& failure) {
  // The headline already names the missing file manager as the cause.
  if (noFileManager(failure)) return std::nullopt;
  switch (failure.kind) {
    case Kind::kNoApplication:
      if (typeUnknown(failure)) return localized("The type of this file is not known.");
      // Both values go into one arg() call, which replaces the markers in a single pass. With
      // chained calls a "%2" inside the type's name would be taken for a marker.
      return localized("Nothing on this computer opens files of the type %1 (%2).")
          .arg(text(failure.typeName), text(failure.contentType));
    case Kind::kOpenerDidNotStart:
      return failure.error.empty() ? localized("%1 did not start.").arg(text(failure.application))
                                   : localized("%1 did not start: %2").arg(text(failure.application),
                                                                          text(failure.error));
    case Kind::kApplicationDidNotStart:
      return failure.error.empty() ? localized("Its program is not installed.") : text(failure.error);
    case Kind::kGone:
      return localized("It was moved or deleted after it was listed.");
    case Kind::kNoFileManager:
      break;
  }
  return std::nullopt;
}

// Why, then what the buttons offer.
QString details(const OpenFailure& failure) {
  // Holds the reason and the hint, each only if there is one. A file that is gone gets the reason
  // alone; a missing file manager for kNoFileManager gives an empty text.
  QStringList lines;
  if (auto why = reason(failure)) lines << *why;
  if (offersOpenWith(failure)) {
    lines << localized("Choose an application with Open With…, or reveal the file in the file manager.");
  } else if (offersFileManager(failure)) {
    lines << localized("Reveal the file in the file manager, or install an application that opens it.");
  }
  return lines.join('\n');
}

}  // namespace

OpenFailureDialog::OpenFailureDialog(OpenFailure failure, Workspace& workspace, QWidget* parent)
    : QDialog(parent), failure_(std::move(failure)), workspace_(workspace) {
  // Closing deletes the dialog, by OK as well as by the actions, so it must be created with new
  // and not on the stack.
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(QStringLiteral("Ferrow"));

  auto* icon = new QLabel(this);
  const int size = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
  icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning, nullptr, this).pixmap(size, size));
  // From here on failure_ is read, as the parameter was moved into it.
  auto* title = plainLabel(headline(failure_), this);
  title->setObjectName(QStringLiteral("headline"));
  title->setFont(headlineFont(title->font()));
  title->setWordWrap(true);
  auto* why = plainLabel(details(failure_), this);
  why->setObjectName(QStringLiteral("details"));
  why->setWordWrap(true);
  // Lets the user select and copy the error text.
  why->setTextInteractionFlags(Qt::TextSelectableByMouse);

  auto* texts = new QVBoxLayout;
  texts->addWidget(title);
  texts->addWidget(why);
  auto* top = new QHBoxLayout;
  top->addWidget(icon, 0, Qt::AlignTop);
  top->addLayout(texts, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  // Must follow the creation of the layout, since addButtons appends its row to layout().
  addButtons();
  setMinimumWidth(420);
}

void OpenFailureDialog::addButtons() {
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  if (offersOpenWith(failure_)) {
    auto* openWith = buttons->addButton(localized("Open With…"), QDialogButtonBox::ActionRole);
    openWith->setObjectName(QStringLiteral("openWith"));
    auto* menu = new QMenu(openWith);
    for (const AppChoice& app : failure_.openWith) {
      // The handler holds its own copy of `app`. With the dialog as context object, the connection
      // ends when the dialog is destroyed.
      connect(menu->addAction(menuTitle(app.name)), &QAction::triggered, this, [this, app] {
        // failure_ is read before close(), which starts the dialog's deletion.
        workspace_.openWith(failure_.path, app);
        close();
      });
    }
    openWith->setMenu(menu);
  }
  if (offersFileManager(failure_)) {
    // A button with ActionRole does not make the box emit accepted or rejected, so its handler has
    // to close the dialog itself.
    auto* reveal = buttons->addButton(localized("Reveal in File Manager"), QDialogButtonBox::ActionRole);
    reveal->setObjectName(QStringLiteral("reveal"));
    connect(reveal, &QPushButton::clicked, this, [this] {
      workspace_.reveal(failure_.path);
      close();
    });
  }
  // Enter dismisses the message instead of starting one of the other actions.
  buttons->button(QDialogButtonBox::Ok)->setDefault(true);
  // The cast relies on the constructor having installed a QVBoxLayout.
  static_cast<QVBoxLayout*>(layout())->addWidget(buttons);
}

}  // namespace ferrow::app
