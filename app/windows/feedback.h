// Ferrow's contact points: the feedback mail to the support mailbox, and
// addresses on Ferrow's site in the user's language. Both addresses are
// settings of the build (CMake: FERROW_SUPPORT_MAILBOX, FERROW_SITE_BASE).
// The pure functions take every input, so they can be checked alone; the
// others read this build and this system.
#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>


namespace ferrow::app {

class AddressOpener;

QString supportMailbox();
// An absolute https address ending in "/" (CMake refuses any other).
QString siteBase();

// The localisations Ferrow ships, as identifiers ("en", "pt-BR", "zh-Hans").
QStringList shippedLocalizations();
// The first of `uiLanguages` (the user's languages in order of preference,
// "de-DE" or "de_DE") that names a shipped localisation, or a more specific
// form of one ("pt-BR-x" → "pt-BR", "de-AT" → "de"), written as shipped;
// "en" when none does.
QString preferredLocalization(const QStringList& uiLanguages, const QStringList& shipped);
// The same for this user and this build.
QString preferredLocalization();

// `base` + the folder of `language` + `path`, nothing escaped. The folder is
// chosen by the first prefix of the lower-cased language among es, pt, fr,
// de, it, ja, zh, nl, ko ("es/" …); none for any other, English included.
QString siteURL(const QString& path, const QString& language, const QString& base);
// The same under this build's site, in the user's language.
QString siteURL(const QString& path);

// The help page's short form, as the help window names it: the site's host
// followed by "/help", without a scheme.
QString helpShortAddress(const QString& base);
QString helpShortAddress();

namespace Feedback {

inline constexpr char kSubject[] = "Ferrow feedback";

// Three empty lines for the user to write in, a separator line, and one line
// of the facts support needs, ending in a line feed:
// "\n\n\n---\nFerrow 2.1 (57), Linux <system>, language de\n". An empty
// version or build reads "?".
QString body(const QString& version, const QString& build, const QString& system, const QString& language);

// mailto:<mailbox>?subject=…&body=…, every character of both values outside
// the unreserved set percent-encoded, so that "&", "+", "#" or "=" in the
// body reach the mail program as written. Invalid when the mailbox does not
// make a valid address.
QUrl mailUrl(const QString& mailbox, const QString& body);

// A new mail to this build's support mailbox in the desktop's mail program,
// its body holding this build's version, this system and the user's
// language. Nothing happens when no address can be made; when nothing opens
// it, `addresses` says so and offers the mailbox to copy.
void open(AddressOpener& addresses);

}  // namespace Feedback

}  // namespace ferrow::app
