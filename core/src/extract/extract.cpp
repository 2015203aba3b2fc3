#include "extract/extract.h"

#include <ostream>

#include "exclude.h"
#include "extract/filetypes.h"
#include "extract/iwork.h"
#include "extract/markup.h"
#include "extract/ooxml.h"
#include "platform/os_error.h"
#include "util/unicode.h"

namespace ferrow::extract {
namespace {

bool is_markup(std::string_view ext) {
  for (std::string_view m : {"htm", "html", "xhtml", "xml", "svg", "xsl", "rss", "opml", "atom"}) {
    if (ext == m) return true;
  }
  return false;
}

bool is_office(std::string_view ext) {
  for (std::string_view o : {"docx", "docm", "xlsx", "xlsm", "pptx", "pptm", "odt", "ods", "odp"}) {
    if (ext == o) return true;
  }
  return false;
}

// read_text, then fn on its text; nothing and errors pass through.
template <class Fn>
HandlerResult read_then(const std::string& path, const platform::FileStatus& tested, Fn fn) {
  auto text = read_text(path, &tested);
  if (text && *text) return std::optional<std::string>(fn(**text));
  return text;
}

// A package reader over the entry that was tested; it always finds text, if
// only the empty text.
template <class Fn>
HandlerResult read_package(const std::string& path, const platform::FileStatus& tested, Fn fn) {
  auto file = open_tested(path, &tested);
  if (!file) return fail(std::move(file.error()));
  if (!*file) return std::nullopt;
  Result<std::string> text = fn(std::move(**file));
  if (!text) return fail(std::move(text.error()));
  return std::optional<std::string>(std::move(*text));
}

// The final component of a path, as the name whose extension picks the
// handler: trailing "/" and "." components do not count, and a path that ends
// in ".." or is only "/" has no name.
std::string final_name(std::string_view path) {
  for (;;) {
    while (path.size() > 1 && path.ends_with('/')) path.remove_suffix(1);
    if (path.ends_with("/.")) {
      path.remove_suffix(1);
      continue;
    }
    break;
  }
  const size_t slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (name == "." || name == "..") return {};
  return unicode::lossy_utf8(name);
}

Extraction from_handler(HandlerResult result) {
  if (!result) return Extraction::failed(std::move(result.error()));
  if (!*result) return Extraction::of(Outcome::kUnsupported);
  std::string& text = **result;
  text.resize(unicode::floor_char_boundary(text, kMaxTextBytes));
  return Extraction::text_of(std::move(text));
}

// A run of the PDF reader cut short is no outcome of the document itself.
Extraction from_pdf(PdfReading reading) {
  switch (reading.stop) {
    case PdfStop::kLimit:
      return {Outcome::kOverLimit, std::move(reading.result.error())};
    case PdfStop::kCancelled:
      return Extraction::of(Outcome::kStopped);
    case PdfStop::kNone:
      break;
  }
  return from_handler(std::move(reading.result));
}

}  // namespace

std::ostream& operator<<(std::ostream& os, const Extraction& e) {
  static constexpr const char* kNames[] = {"Text", "Unsupported", "Dataless", "TooLarge", "Failed", "OverLimit",
                                           "Stopped"};
  os << kNames[static_cast<int>(e.outcome)];
  if (e.outcome == Outcome::kText || e.outcome == Outcome::kFailed || e.outcome == Outcome::kOverLimit) {
    os << "(\"" << e.text.substr(0, 200) << (e.text.size() > 200 ? "…" : "") << "\")";
  }
  return os;
}

HandlerResult extract_by_extension(std::string_view ext, const std::string& path,
                                   const platform::FileStatus& tested) {
  if (is_markup(ext)) return read_then(path, tested, strip_markup);
  if (ext == "rtf") return read_then(path, tested, strip_rtf);
  if (is_office(ext)) return read_package(path, tested, [&](platform::OpenFile f) { return ooxml(std::move(f), ext); });
  // A package folder or a single file alike.
  if (is_iwork(ext)) return read_package(path, tested, [](platform::OpenFile f) { return iwork_text(std::move(f)); });
  return read_text(path, &tested);
}

Extraction extract(const std::string& path, uint64_t max_bytes, const Options& options) {
  const auto status = options.fs->lstat(path);
  if (!status) return Extraction::failed(platform::os_error_text(status.error()));
  const std::string ext = exclude::extension(final_name(path)).value_or("");
  switch (status->type) {
    case platform::FileType::kDirectory:
      if (!is_iwork(ext)) return Extraction::of(Outcome::kUnsupported);
      break;
    case platform::FileType::kRegular:
      break;
    default:
      return Extraction::of(Outcome::kUnsupported);
  }
  // Before the size: a placeholder is never too large.
  if ((status->flags & platform::kDatalessFlag) != 0) return Extraction::of(Outcome::kDataless);
  if (static_cast<uint64_t>(status->size_bytes) > max_bytes) return Extraction::of(Outcome::kTooLarge);
  try {
    if (ext == "pdf") return from_pdf(pdf_text(path, &*status, options.pdf, options.cancel));
    return from_handler(extract_by_extension(ext, path, *status));
  } catch (...) {
    // A handler's fault ends this file only.
    return Extraction::failed(std::string(kExtractorPanicked));
  }
}

}  // namespace ferrow::extract
