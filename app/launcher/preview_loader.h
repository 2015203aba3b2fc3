// What the preview window shows for a file, worked out off the main thread:
// an image, the start of a text, a PDF's first page, or the file's facts.
// Only a regular file is ever opened (without blocking, and checked again on
// the descriptor); a FIFO or device is described, never read. Decoding is
// bounded: images by their declared size before decoding, texts to their
// first 256 KiB, PDFs in a helper process under limits.
#pragma once

#include <QImage>
#include <QString>

#include <cstdint>
#include <optional>
#include <string>

#include "extract/helper_process.h"

namespace ferrow::app {

// Decoded images and rendered pages stay below this (4 bytes a pixel).
inline constexpr int kPreviewAllocationLimitMiB = 64;
inline constexpr uint64_t kPreviewAllocationLimitBytes = uint64_t{kPreviewAllocationLimitMiB} << 20;
inline constexpr size_t kMaxPreviewTextBytes = 256 * 1024;

// The facts view: shown for folders, missing files, other kinds, and
// anything that cannot or must not be read.
struct PreviewFacts {
  QString name;
  QString kind;      // the type's description ("PDF document", "folder")
  QString iconName;  // the type's theme icon, then its generic one
  QString genericIconName;
  std::optional<int64_t> sizeBytes;  // regular files only
  std::optional<int64_t> mtimeSecs;  // when the entry exists
};

struct PreviewContent {
  enum class Kind { kFacts, kImage, kText };
  Kind kind = Kind::kFacts;
  PreviewFacts facts;  // always filled
  QImage image;        // kImage: a picture or a PDF's first page
  QString text;        // kText
};

struct PreviewOptions {
  std::string pdfRenderer;  // the ferrow-pdf-page program; empty: default_pdf_renderer_path()
  extract::HelperLimits pdfLimits{.memory_limit_bytes = 1ull << 30, .cpu_limit_secs = 10, .timeout_ms = 10'000};
  int pdfMaxEdgePx = 1600;
};

// ferrow-pdf-page next to the running executable, else in the build tree.
std::string default_pdf_renderer_path();

// Blocks (reads, decodes, runs the renderer): call on a worker thread.
PreviewContent load_preview(const std::string& path, const PreviewOptions& options);

}  // namespace ferrow::app
