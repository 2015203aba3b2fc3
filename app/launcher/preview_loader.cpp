/*
 * Turns a path into preview content by narrowing down what may be done with it: stat decides
 * whether the entry is opened at all, the opened file's name and first bytes decide its type, and
 * the type picks a reader. The facts are gathered before a reader runs, so a reader that fails
 * simply leaves them as the answer. QFile, the text reader and the PDF helper all work on one
 * descriptor, which the opened file keeps, so its position and its closing are shared concerns.
 */
#include "app/launcher/preview_loader.h"

#include <sys/stat.h>

#include <QFile>
#include <QImageReader>
#include <QMimeDatabase>

#include <cstring>
#include <vector>

#include "app/launcher/pdf_page_protocol.h"
#include "app/platform/regular_file.h"
#include "util/unicode.h"

namespace ferrow::app {
namespace {

QString file_name(const std::string& path) {
  // The search starts before the last character, so that a trailing slash does not count as the
  // separator: in "/a/b/" it starts at index 3, finds the slash at 2 and leaves "b/", from which
  // the slash is then dropped.
  const size_t slash = path.find_last_of('/', path.size() > 1 ? path.size() - 2 : 0);
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (name.size() > 1 && name.ends_with('/')) name.pop_back();
  return QString::fromStdString(unicode::lossy_utf8(name));
}

const char* inode_type(mode_t mode) {
  if (S_ISDIR(mode)) return "inode/directory";
  if (S_ISFIFO(mode)) return "inode/fifo";
  if (S_ISCHR(mode)) return "inode/chardevice";
  if (S_ISBLK(mode)) return "inode/blockdevice";
  if (S_ISSOCK(mode)) return "inode/socket";
  // Null tells the caller that no special type applies and the path may go on to be opened as a
  // regular file.
  return nullptr;
}

// Without `st` both size and date stay unset. A folder gets a date but no size, since its st_size
// says nothing about what it holds.
PreviewFacts facts_of(const std::string& path, const QMimeType& type, const struct stat* st) {
  PreviewFacts facts;
  facts.name = file_name(path);
  facts.kind = type.comment();
  facts.iconName = type.iconName();
  facts.genericIconName = type.genericIconName();
  if (st) {
    facts.mtimeSecs = static_cast<int64_t>(st->st_mtim.tv_sec);
    if (S_ISREG(st->st_mode)) facts.sizeBytes = static_cast<int64_t>(st->st_size);
  }
  return facts;
}

PreviewContent facts_only(PreviewFacts facts) { return {PreviewContent::Kind::kFacts, std::move(facts), {}, {}}; }

// Cuts a text read to its limit before a character that the limit split;
// whatever else is ill-formed is replaced later.
void cut_split_character(std::string& bytes) {
  const size_t n = bytes.size();
  for (size_t back = 1; back <= 3 && back <= n; ++back) {
    const auto byte = static_cast<unsigned char>(bytes[n - back]);
    if ((byte & 0xC0) == 0x80) continue;  // a continuation byte
    // The lead byte tells how long the character should be. A text ending in E2 82 is scanned back
    // to E2, which announces 3 bytes where only 2 are present, so both go; a complete character at
    // the end is kept.
    const size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
    if (length > back) bytes.resize(n - back);
    return;
  }
}

std::optional<QString> read_text(int fd, int64_t size_bytes) {
  auto bytes = platform::read_at_most(fd, kMaxPreviewTextBytes,
                                      static_cast<size_t>(std::min<int64_t>(size_bytes, kMaxPreviewTextBytes)));
  if (!bytes) return std::nullopt;
  // A shorter read ended with the file and not at the limit, so its last bytes are left as they
  // are.
  if (bytes->size() == kMaxPreviewTextBytes) cut_split_character(*bytes);
  return QString::fromStdString(unicode::lossy_utf8(*bytes));
}

std::optional<QImage> read_image(QFile& file) {
  QImageReader reader(&file);
  reader.setAllocationLimit(kPreviewAllocationLimitMiB);
  reader.setAutoTransform(true);
  const QSize declared = reader.size();
  // Checked from the header, before any pixel is decoded, and in 64 bits, since the product of two
  // ints can exceed 32. 4096 x 4096 comes to exactly 64 MiB and passes; one more column does not.
  // An image that declares no size is shown by its facts.
  if (!declared.isValid() ||
      uint64_t(declared.width()) * uint64_t(declared.height()) * 4 > kPreviewAllocationLimitBytes) {
    return std::nullopt;
  }
  QImage image = reader.read();
  if (image.isNull()) return std::nullopt;
  return image;
}

uint32_t read_u32le(const char* p) {
  uint32_t v = 0;
  // Goes from the highest byte down, whatever the machine's own order: 40 06 00 00 gives 0x640,
  // which is 1600.
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(p[i]);
  return v;
}

std::optional<QImage> render_pdf(int fd, int64_t size_bytes, const PreviewOptions& options) {
  namespace protocol = pdf_page_protocol;
  const std::vector<std::string> argv = {
      options.pdfRenderer.empty() ? default_pdf_renderer_path() : options.pdfRenderer,
      std::to_string(options.pdfMaxEdgePx), std::to_string(kPreviewAllocationLimitBytes)};
  const auto reply = extract::run_helper(argv, options.pdfLimits, fd, static_cast<uint64_t>(size_bytes),
                                         protocol::kHeaderBytes + kPreviewAllocationLimitBytes);
  if (!reply || reply->size() < protocol::kHeaderBytes || (*reply)[0] != protocol::kImage) return std::nullopt;
  const uint64_t width = read_u32le(reply->data() + 1);
  const uint64_t height = read_u32le(reply->data() + 5);
  const uint64_t pixel_bytes = width * height * 4;
  // The length must match exactly, neither short nor with bytes left over: a page of 1600 x 1200
  // has 7,680,000 bytes of pixels, so its reply is 7,680,009 bytes long.
  if (width == 0 || height == 0 || pixel_bytes > kPreviewAllocationLimitBytes ||
      reply->size() != protocol::kHeaderBytes + pixel_bytes) {
    return std::nullopt;
  }
  QImage image(static_cast<int>(width), static_cast<int>(height), QImage::Format_ARGB32);
  if (image.isNull()) return std::nullopt;
  const char* rows = reply->data() + protocol::kHeaderBytes;
  // The renderer's pixels already have the layout of Format_ARGB32, so whole rows are copied
  // without conversion.
  for (uint64_t y = 0; y < height; ++y) {
    std::memcpy(image.scanLine(static_cast<int>(y)), rows + y * width * 4, width * 4);
  }
  return image;
}

// A regular file, opened: its kind decides how it is shown.
PreviewContent load_regular(const std::string& path, RegularFile& opened, const PreviewOptions& options) {
  QMimeDatabase db;
  QFile file;
  struct stat st;
  // The facts come from the descriptor, not the path, so they describe the file that is read even
  // if the path was replaced after the caller's stat. QFile borrows the descriptor:
  // DontCloseHandle leaves the closing to `opened`, and Unbuffered keeps it from reading ahead of
  // the others that use the same position.
  if (::fstat(opened.fd.get(), &st) != 0 ||
      !file.open(opened.fd.get(), QIODevice::ReadOnly | QIODevice::Unbuffered, QFileDevice::DontCloseHandle)) {
    return facts_only(facts_of(path, db.mimeTypeForFile(QString::fromStdString(path), QMimeDatabase::MatchExtension), nullptr));
  }
  const QMimeType type = db.mimeTypeForFileNameAndData(file_name(path), &file);
  PreviewContent content{PreviewContent::Kind::kFacts, facts_of(path, type, &st), {}, {}};
  // Working out the type looks at the file's first bytes and may move the position; the readers
  // below need it at the start.
  file.seek(0);
  // The order matters: an SVG is an image type that also descends from plain text, so the image
  // test must come first. A picture that fails to decode stays with its facts and is not tried as
  // text.
  if (type.inherits("application/pdf")) {
    if (auto page = render_pdf(opened.fd.get(), opened.size_bytes, options)) {
      content.kind = PreviewContent::Kind::kImage;
      content.image = std::move(*page);
    }
  } else if (type.name().startsWith("image/")) {
    if (auto image = read_image(file)) {
      content.kind = PreviewContent::Kind::kImage;
      content.image = std::move(*image);
    }
  } else if (type.inherits("text/plain")) {
    if (auto text = read_text(opened.fd.get(), opened.size_bytes)) {
      content.kind = PreviewContent::Kind::kText;
      content.text = std::move(*text);
    }
  }
  return content;
}

}  // namespace

std::string default_pdf_renderer_path() {
#ifdef FERROW_PDF_PAGE_BUILD_PATH
  return extract::helper_beside_executable("ferrow-pdf-page", FERROW_PDF_PAGE_BUILD_PATH);
#else
  return extract::helper_beside_executable("ferrow-pdf-page", "");
#endif
}

PreviewContent load_preview(const std::string& path, const PreviewOptions& options) {
  QMimeDatabase db;
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) {
    // Missing: described by its name alone.
    return facts_only(facts_of(path, db.mimeTypeForFile(QString::fromStdString(path), QMimeDatabase::MatchExtension), nullptr));
  }
  if (const char* inode = inode_type(st.st_mode)) return facts_only(facts_of(path, db.mimeTypeForName(inode), &st));
  auto opened = open_regular_file(path);
  // The entry exists but cannot be opened, for instance for lack of permission. Its type is judged
  // by the name alone, while size and date still come from the stat.
  if (!opened) {
    return facts_only(facts_of(path, db.mimeTypeForFile(QString::fromStdString(path), QMimeDatabase::MatchExtension), &st));
  }
  return load_regular(path, *opened, options);
}

}  // namespace ferrow::app
