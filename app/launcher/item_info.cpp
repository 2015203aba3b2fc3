/*
 * Builds the labelled lines shown about a result, filling gaps in the search answer from facts
 * read off the file. itemInfo() settles size and date first, then formats what it has through
 * sizeText() and dateText().
 */
#include "app/launcher/item_info.h"

#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <QLocale>

#include <memory>

#include "app/shell/localized.h"
#include "platform/fs.h"

namespace ferrow::app {

std::optional<FileFacts> readFileFacts(const std::string& path) {
  const auto status = platform::real_fs().lstat(path);
  if (!status) return std::nullopt;
  return FileFacts{status->size_bytes, status->mtime_secs};
}

QString sizeText(int64_t bytes) { return QLocale().formattedDataSize(bytes, 1, QLocale::DataSizeSIFormat); }

QString dateText(double secs_since_epoch, const char* icu_locale, const char* zone) {
  const icu::Locale locale = icu_locale ? icu::Locale(icu_locale) : icu::Locale::getDefault();
  std::unique_ptr<icu::DateFormat> format(
      icu::DateFormat::createDateTimeInstance(icu::DateFormat::kMedium, icu::DateFormat::kShort, locale));
  // Without a formatter the date falls back to bare whole seconds.
  if (!format) return QString::number(static_cast<int64_t>(secs_since_epoch));
  // The formatter takes ownership of the zone, so it is not deleted here. ICU gives a GMT zone for
  // an id it does not know.
  if (zone) format->adoptTimeZone(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(zone)));
  icu::UnicodeString out;
  // ICU dates count milliseconds: 1.5 seconds become 1500.
  format->format(secs_since_epoch * 1000.0, out);
  // Both sides hold UTF-16 units, and QString copies them before out goes.
  return QString(reinterpret_cast<const QChar*>(out.getBuffer()), out.length());
}

ItemInfo itemInfo(const ResultItem& item, const std::optional<FileFacts>& facts) {
  ItemInfo info{QString::fromStdString(item.name), {}};
  std::optional<int64_t> size = item.size;
  // Size and date fall back separately, so one may come from the answer and the other from the
  // file.
  if (!size && facts) size = facts->size;
  std::optional<double> mtime = item.mtime;
  if (!mtime && facts) mtime = static_cast<double>(facts->mtime);
  if (size && !item.isDir) info.entries.push_back({localized("Size"), sizeText(*size)});
  if (mtime) info.entries.push_back({localized("Modified"), dateText(*mtime)});
  if (item.bundleID) info.entries.push_back({localized("Bundle ID"), QString::fromStdString(*item.bundleID)});
  info.entries.push_back({localized("Path"), QString::fromStdString(item.path)});
  return info;
}

}  // namespace ferrow::app
