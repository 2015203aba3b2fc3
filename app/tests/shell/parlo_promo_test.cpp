/*
 * Pins how ParloPromo derives a link from a base address, first over a table of bases, then on the
 * ready-made address that url() returns.
 */
#include "app/shell/parlo_promo.h"

#include <gtest/gtest.h>

namespace ferrow::app {
namespace {

TEST(ParloPromoTest, AppendsTheRootPathAndReferrerToAnyBase) {
  struct Case {
    const char* base;
    const char* url;
  };
  // A slash is added only where the path lacks one, and an existing query is replaced, not
  // extended: `?utm=x` gives way to `?ref=ferrow` while port 8443 stays.
  const Case cases[] = {
      {"https://parlo.example", "https://parlo.example/?ref=ferrow"},
      {"https://parlo.example/", "https://parlo.example/?ref=ferrow"},
      {"https://www.parlo.example/messenger", "https://www.parlo.example/messenger/?ref=ferrow"},
      {"https://www.parlo.example/messenger/", "https://www.parlo.example/messenger/?ref=ferrow"},
      {"https://parlo.example:8443/?utm=x", "https://parlo.example:8443/?ref=ferrow"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ParloPromo::urlFor(QString::fromUtf8(c.base)).toString(), QString::fromUtf8(c.url)) << c.base;
  }
}

TEST(ParloPromoTest, TheBuildsAddressIsASecurePage) {
  const QUrl& url = ParloPromo::url();
  EXPECT_TRUE(url.isValid());
  EXPECT_EQ(url.scheme(), QStringLiteral("https"));
  EXPECT_TRUE(url.path().endsWith(u'/'));
  EXPECT_EQ(url.query(), QStringLiteral("ref=ferrow"));
}

}  // namespace
}  // namespace ferrow::app
