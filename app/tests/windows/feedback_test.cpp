/*
 * Pins down the site addresses, the choice of interface language and the text of the feedback
 * mail. Most of the tests walk a table of inputs and expected results, with the failing input
 * printed beside the check. The mail tests follow the text through its stages: the body is built,
 * packed into a mailto address, encoded to bytes, then taken apart again by a small reader in this
 * code and compared with the body that went in. The opener tests use fakes, so no real mail
 * program or browser is started.
 */
#include "app/windows/feedback.h"

#include "app/windows/address_opener.h"

#include <gtest/gtest.h>

#include <QUrl>

#include <map>

#include "app/tests/support/fake_url_opener.h"
#include "app/tests/support/fake_workspace.h"
#include "app/tests/support/manual_executor.h"
#include "app/tests/windows/qt_printing.h"


namespace ferrow::app {
namespace {

// Passed in explicitly, so the expected addresses in the table do not depend on the site set in
// the build. The page name is joined straight on, which is why the final slash matters.
const QString kBase = QStringLiteral("https://ferrow.example/");

TEST(SiteUrlTest, LanguageFolders) {
  struct Case {
    const char* language;
    const char* url;
  };
  // The folder is the part of the tag before the hyphen, in lower case: "pt-BR" gives pt, "es-419"
  // gives es and "DE" gives de. English, the empty tag and languages such as sv and ru get no
  // folder and land on the plain address.
  const Case cases[] = {
      {"en", "https://ferrow.example/help"},       {"en-GB", "https://ferrow.example/help"},
      {"pt-BR", "https://ferrow.example/pt/help"}, {"zh-Hans", "https://ferrow.example/zh/help"},
      {"sv", "https://ferrow.example/help"},       {"ru", "https://ferrow.example/help"},
      {"DE", "https://ferrow.example/de/help"},    {"es-419", "https://ferrow.example/es/help"},
      {"ko", "https://ferrow.example/ko/help"},    {"", "https://ferrow.example/help"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(siteURL(QStringLiteral("help"), QString::fromUtf8(c.language), kBase), QString::fromUtf8(c.url))
        << c.language;
  }
}

TEST(SiteUrlTest, TheBuildsSiteIsSecureAndItsHelpPageHasAShortForm) {
  const QUrl base(siteBase());
  EXPECT_EQ(base.scheme(), QStringLiteral("https"));
  EXPECT_TRUE(siteBase().endsWith(u'/'));
  EXPECT_EQ(helpShortAddress(), base.host() + QStringLiteral("/help"));
  // Only the host survives into the short form: the scheme and the /en/ path are dropped before
  // /help is added.
  EXPECT_EQ(helpShortAddress(QStringLiteral("https://docs.ferrow.example/en/")), QStringLiteral("docs.ferrow.example/help"));
  // Only English ships, so the site is always read in English for now.
  EXPECT_EQ(siteURL(QStringLiteral("help")), siteBase() + QStringLiteral("help"));
}

TEST(SiteUrlTest, AnAddressThatDoesNotParseIsNotOpened) {
  struct Case {
    const char* address;
    bool opened;
  };
  const Case cases[] = {
      {"https://ferrow.example/help", true},
      {"https://ferrow example/help", false},  // a base with a space
      {"https://ferrow.example:99999/help", false},
      {"help", false},
      {"", false},
  };
  for (const auto& c : cases) {
    // Fresh fakes for each row keep the count at 0 or 1. The executor is not run here, so a good
    // address has to reach the opener within open() itself.
    testing::FakeUrlOpener opener;
    testing::ManualExecutor main;
    testing::FakeClipboard clipboard;
    AddressOpener(opener, main, clipboard).open(QString::fromUtf8(c.address));
    EXPECT_EQ(opener.opened().size(), c.opened ? 1u : 0u) << c.address;
  }
}

TEST(PreferredLocalizationTest, FirstUserLanguageThatShips) {
  const QStringList shipped = {QStringLiteral("en"), QStringLiteral("de"), QStringLiteral("pt-BR"),
                               QStringLiteral("zh-Hans")};
  struct Case {
    QStringList ui;
    const char* expected;
  };
  // The user's order decides, not the shipped one: sv-SE has no match, so de-DE is tried next and
  // gives "de" before en-US is looked at, although "en" stands first in the shipped list. Case and
  // underscore do not matter, and zh-Hans-CN matches once its region is dropped. With no match, or
  // an empty list, the answer is "en".
  const Case cases[] = {
      {{QStringLiteral("sv-SE"), QStringLiteral("de-DE"), QStringLiteral("en-US")}, "de"},
      {{QStringLiteral("pt_BR")}, "pt-BR"},
      {{QStringLiteral("PT-br")}, "pt-BR"},
      {{QStringLiteral("pt-PT")}, "en"},  // only Brazilian Portuguese ships
      {{QStringLiteral("zh-Hans-CN")}, "zh-Hans"},
      {{QStringLiteral("fr-FR"), QStringLiteral("ja")}, "en"},
      {{}, "en"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(preferredLocalization(c.ui, shipped), QString::fromUtf8(c.expected)) << c.ui.join(u',').toStdString();
  }
  EXPECT_EQ(preferredLocalization(), QStringLiteral("en"));
}

TEST(FeedbackTest, BodyByteForByte) {
  const QString body =
      Feedback::body(QStringLiteral("2.1"), QStringLiteral("57"), QStringLiteral("6.1.0-18-amd64 (Debian GNU/Linux 12 (bookworm))"),
                     QStringLiteral("DE"));
  EXPECT_EQ(body, QStringLiteral("\n\n\n---\nFerrow 2.1 (57), Linux 6.1.0-18-amd64 (Debian GNU/Linux 12 (bookworm)), "
                                 "language DE\n"));
  // A missing version or build is written as "?", so the line keeps its shape.
  EXPECT_EQ(Feedback::body({}, {}, QStringLiteral("x"), QStringLiteral("en")),
            QStringLiteral("\n\n\n---\nFerrow ? (?), Linux x, language en\n"));
}

// What a mail program reads out of a mailto address: the query split at
// "&" and "=", each part percent-decoded, "+" taken as itself.
std::map<QString, QString> mailFields(const QByteArray& encoded) {
  std::map<QString, QString> fields;
  // Without a "?" indexOf gives -1, so the whole input is read as the query.
  const QByteArray query = encoded.mid(encoded.indexOf('?') + 1);
  // Splitting has to come before decoding: an "&" or "=" inside the body is still %26 or %3D here
  // and cannot be taken for a separator.
  for (const QByteArray& field : query.split('&')) {
    const qsizetype eq = field.indexOf('=');
    fields[QString::fromUtf8(QByteArray::fromPercentEncoding(field.left(eq)))] =
        QString::fromUtf8(QByteArray::fromPercentEncoding(field.mid(eq + 1)));
  }
  return fields;
}

TEST(FeedbackTest, MailAddressCarriesTheBodyAsWritten) {
  // Holds the characters that mean something in an address, plus a line break and a non-ASCII
  // letter. The bare "%" in "100% ok" must travel as %25, or the reader would take what follows
  // for an escape.
  const QString system = QStringLiteral("6.1.0 (Distro C++ & Friends #1 a=b\n100% ok; é)");
  const QString body = Feedback::body(QStringLiteral("2.1+git"), QStringLiteral("57"), system, QStringLiteral("de"));
  const QUrl url = Feedback::mailUrl(QStringLiteral("support@ferrow.example"), body);
  ASSERT_TRUE(url.isValid()) << url.errorString().toStdString();

  const QByteArray encoded = url.toEncoded();
  EXPECT_TRUE(encoded.startsWith("mailto:support@ferrow.example?subject=")) << encoded.toStdString();
  EXPECT_EQ(url.scheme(), QStringLiteral("mailto"));
  EXPECT_EQ(url.path(), QStringLiteral("support@ferrow.example"));
  // An unescaped "#" in the body would start a fragment here and cut the mail text short.
  EXPECT_EQ(url.fragment(), QString());
  const auto fields = mailFields(encoded);
  // A third field would mean that an "&" of the body had split it.
  EXPECT_EQ(fields.size(), 2u);
  EXPECT_EQ(fields.at(QStringLiteral("subject")), QStringLiteral("Ferrow feedback"));
  EXPECT_EQ(fields.at(QStringLiteral("body")), body);
  // The text handed to the opener is the same address.
  EXPECT_EQ(QUrl(url.toString(QUrl::FullyEncoded), QUrl::StrictMode).toEncoded(), encoded);
}

}  // namespace
}  // namespace ferrow::app
