#include "app/launcher/open_failure_dialog.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include <filesystem>

#include "app/launcher/launcher_texts.h"
#include "app/shell/localized.h"
#include "app/windows/text_styles.h"

namespace ferrow::app {

namespace {

using Kind = OpenFailure::Kind;

QString text(const std::string& utf8) { return QString::fromStdString(utf8); }

QString fileName(const std::string& path) { return text(std::filesystem::path(path).filename().string()); }

bool isFolder(const OpenFailure& failure) { return failure.contentType == "inode/directory"; }

bool offersOpenWith(const OpenFailure& failure) {
  return failure.kind != Kind::kApplicationDidNotStart && !failure.openWith.empty();
}

bool offersFileManager(const OpenFailure& failure) {
  // Without a program for folders the file manager is what is missing.
  return failure.kind != Kind::kApplicationDidNotStart && !isFolder(failure);
}

// The first line: what did not happen.
QString headline(const OpenFailure& failure) {
  switch (failure.kind) {
    case Kind::kNoApplication:
      return localized("No application can open “%1”.").arg(fileName(failure.path));
    case Kind::kOpenerDidNotStart:
      return localized("“%1” could not be opened.").arg(fileName(failure.path));
    case Kind::kApplicationDidNotStart:
      return localized("%1 could not be started.")
          .arg(failure.application.empty() ? fileName(failure.path) : text(failure.application));
  }
  return {};
}

// Why, then what the buttons offer.
QString details(const OpenFailure& failure) {
  QStringList lines;
  switch (failure.kind) {
    case Kind::kNoApplication:
      lines << localized("Nothing on this computer opens files of the type %1 (%2).")
                   .arg(text(failure.typeName), text(failure.contentType));
      break;
    case Kind::kOpenerDidNotStart:
      lines << (failure.error.empty() ? localized("%1 did not start.").arg(text(failure.application))
                                      : localized("%1 did not start: %2").arg(text(failure.application),
                                                                             text(failure.error)));
      break;
    case Kind::kApplicationDidNotStart:
      lines << (failure.error.empty() ? localized("Its program is not installed.") : text(failure.error));
      break;
  }
  if (offersOpenWith(failure)) {
    lines << localized("Choose an application with Open With…, or show the file in the file manager.");
  } else if (offersFileManager(failure)) {
    lines << localized("Show the file in the file manager, or install an application that opens it.");
  }
  return lines.join('\n');
}

}  // namespace

OpenFailureDialog::OpenFailureDialog(OpenFailure failure, Workspace& workspace, QWidget* parent)
    : QDialog(parent), failure_(std::move(failure)), workspace_(workspace) {
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(QStringLiteral("Ferrow"));

  auto* icon = new QLabel(this);
  const int size = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
  icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning, nullptr, this).pixmap(size, size));
  auto* title = plainLabel(headline(failure_), this);
  title->setObjectName(QStringLiteral("headline"));
  title->setFont(headlineFont(title->font()));
  title->setWordWrap(true);
  auto* why = plainLabel(details(failure_), this);
  why->setObjectName(QStringLiteral("details"));
  why->setWordWrap(true);
  why->setTextInteractionFlags(Qt::TextSelectableByMouse);

  auto* texts = new QVBoxLayout;
  texts->addWidget(title);
  texts->addWidget(why);
  auto* top = new QHBoxLayout;
  top->addWidget(icon, 0, Qt::AlignTop);
  top->addLayout(texts, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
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
      connect(menu->addAction(menuTitle(app.name)), &QAction::triggered, this, [this, id = app.id] {
        workspace_.openWith(failure_.path, id);
        close();
      });
    }
    openWith->setMenu(menu);
  }
  if (offersFileManager(failure_)) {
    auto* reveal = buttons->addButton(localized("Show in File Manager"), QDialogButtonBox::ActionRole);
    reveal->setObjectName(QStringLiteral("reveal"));
    connect(reveal, &QPushButton::clicked, this, [this] {
      workspace_.reveal(failure_.path);
      close();
    });
  }
  buttons->button(QDialogButtonBox::Ok)->setDefault(true);
  static_cast<QVBoxLayout*>(layout())->addWidget(buttons);
}

}  // namespace ferrow::app
