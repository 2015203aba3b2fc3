// The exchange between the preview and its PDF page renderer
// (ferrow-pdf-page, built from app/tools/pdf-page), run by
// core/src/extract/helper_process.h.
//
// The renderer is started as `ferrow-pdf-page MAX_EDGE_PX MAX_IMAGE_BYTES`,
// reads one PDF document from its standard input to the end and answers with
// one tag byte and a payload, then exits with status 0:
//   kImage  the first page, scaled to fit MAX_EDGE_PX on its longer side:
//           width and height as 32-bit little-endian numbers, then
//           width x height pixels of 4 bytes (0xAARRGGBB in the machine's
//           order), row after row; width x height x 4 <= MAX_IMAGE_BYTES
//   kError  no page could be drawn; the payload says why
// Any other ending is a fault of the renderer.
#pragma once

#include <cstddef>

namespace ferrow::app::pdf_page_protocol {

inline constexpr char kImage = 'G';
inline constexpr char kError = 'E';
inline constexpr size_t kHeaderBytes = 1 + 4 + 4;

}  // namespace ferrow::app::pdf_page_protocol
