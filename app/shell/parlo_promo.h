// The web page of PARLO, the maker's messenger, opened by ParloCard and the
// Help menu.
#pragma once

#include <QString>
#include <QUrl>

namespace ferrow::app::ParloPromo {

// The site's base address of this build (the CMake setting
// FERROW_PARLO_BASE_URL) with the path "/" and the query "ref=ferrow".
// Made once, on first use.
const QUrl& url();

// The same for any base: its path gains a final "/" unless it has one, so a
// trailing "/" on the base makes no difference; its query is replaced.
QUrl urlFor(const QString& base);

}  // namespace ferrow::app::ParloPromo
