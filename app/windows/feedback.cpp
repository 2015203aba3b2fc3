/*
 * Derives the support mail and the site addresses from build settings and the user's language.
 * Overloads with fewer parameters fill in this build's and this system's values. Feedback::open()
 * chains the steps: facts become a body, the body a mailto address, and that goes to the opener.
 */
#include "app/windows/feedback.h"

#include <QLocale>

#include <array>

#include "app/windows/address_opener.h"
#include "app/windows/build_info.h"

namespace ferrow::app {

QString supportMailbox() { return QStringLiteral(FERROW_SUPPORT_MAILBOX); }

QString siteBase() { return QStringLiteral(FERROW_SITE_BASE); }

// Bounds what preferredLocalization() can return: with "en" alone the answer is "en" for every
// user, and siteURL(path) adds no folder.
QStringList shippedLocalizations() { return {QStringLiteral("en")}; }

QString preferredLocalization(const QStringList& uiLanguages, const QStringList& shipped) {
  // A copy, since the loop below shortens it: "zh_Hans_CN" is tried as "zh-Hans-CN", "zh-Hans" and
  // "zh" before the user's next language gets a turn.
  for (QString candidate : uiLanguages) {
    candidate.replace(u'_', u'-');
    while (!candidate.isEmpty()) {
      for (const QString& id : shipped) {
        if (id.compare(candidate, Qt::CaseInsensitive) == 0) return id;
      }
      const qsizetype cut = candidate.lastIndexOf(u'-');
      if (cut < 0) break;
      candidate.truncate(cut);
    }
  }
  return QStringLiteral("en");
}

QString preferredLocalization() {
  return preferredLocalization(QLocale::system().uiLanguages(), shippedLocalizations());
}

QString siteURL(const QString& path, const QString& language, const QString& base) {
  static constexpr std::array<const char*, 9> kFolders = {"es", "pt", "fr", "de", "it", "ja", "zh", "nl", "ko"};
  const QString lower = language.toLower();
  QString folder;
  for (const char* prefix : kFolders) {
    // A prefix is enough, so a regional form shares its language's folder: "pt-BR" with the path
    // "help" gives base + "pt/help".
    if (lower.startsWith(QLatin1String(prefix))) {
      folder = QLatin1String(prefix) + u'/';
      break;
    }
  }
  return base + folder + path;
}

QString siteURL(const QString& path) { return siteURL(path, preferredLocalization(), siteBase()); }

QString helpShortAddress(const QString& base) { return QUrl(base).host() + QStringLiteral("/help"); }

QString helpShortAddress() { return helpShortAddress(siteBase()); }

namespace Feedback {

QString body(const QString& version, const QString& build, const QString& system, const QString& language) {
  return QStringLiteral("\n\n\n---\nFerrow ") + orUnknown(version) + QStringLiteral(" (") + orUnknown(build) +
         QStringLiteral("), Linux ") +
         system + QStringLiteral(", language ") + language + u'\n';
}

QUrl mailUrl(const QString& mailbox, const QString& body) {
  // Built from encoded parts: QUrlQuery would leave "+" and "=" as they are.
  const QByteArray encoded = QByteArrayLiteral("mailto:") + QUrl::toPercentEncoding(mailbox, "@") +
                             QByteArrayLiteral("?subject=") + QUrl::toPercentEncoding(QString::fromLatin1(kSubject)) +
                             QByteArrayLiteral("&body=") + QUrl::toPercentEncoding(body);
  // By now "a+b" has become "a%2Bb" and a line feed "%0A". Strict parsing rejects malformed input
  // instead of repairing it.
  return QUrl::fromEncoded(encoded, QUrl::StrictMode);
}

void open(AddressOpener& addresses) {
  const QString text = body(appVersion(), appBuild(), systemDescription(), preferredLocalization());
  // FullyEncoded keeps those escapes in the text; Qt's default form would decode some of them.
  addresses.open(mailUrl(supportMailbox(), text).toString(QUrl::FullyEncoded), supportMailbox());
}

}  // namespace Feedback

}  // namespace ferrow::app
