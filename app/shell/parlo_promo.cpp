/*
 * Normalises the base address through QUrl, so a path "/en" becomes "/en/" before the query is
 * set, and keeps the built page address in a function-local static.
 */
#include "app/shell/parlo_promo.h"

namespace ferrow::app::ParloPromo {

QUrl urlFor(const QString& base) {
  QUrl url(base);
  QString path = url.path();
  if (!path.endsWith(u'/')) path += u'/';
  url.setPath(path);
  url.setQuery(QStringLiteral("ref=ferrow"));
  return url;
}

const QUrl& url() {
  static const QUrl page = urlFor(QStringLiteral(FERROW_PARLO_BASE_URL));
  return page;
}

}  // namespace ferrow::app::ParloPromo
