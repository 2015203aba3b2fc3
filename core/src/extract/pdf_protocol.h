// The exchange between the core and its PDF helper process (ferrow-pdf-text,
// built from core/tools/pdf-text).
//
// The helper is started as `ferrow-pdf-text MAX_TEXT_BYTES` with one socket
// as its standard input and output. The core writes the document's bytes and
// shuts its side for writing; the helper reads to the end, then writes one
// reply and exits with status 0. A reply is one tag byte and a payload:
//   kText         the document's text, white space collapsed, cut to at most
//                 MAX_TEXT_BYTES at a character boundary
//   kPdfError     the document failed to parse; the payload is the detail
//   kIoError      the helper failed to read the document; the detail
//   kFormatError  the helper failed to turn the text into UTF-8; the detail
// Any other ending (a signal, another status, a reply without a known tag) is
// a fault of the helper.
#pragma once

namespace ferrow::extract::pdf_protocol {

inline constexpr char kText = 'T';
inline constexpr char kPdfError = 'P';
inline constexpr char kIoError = 'I';
inline constexpr char kFormatError = 'F';

}  // namespace ferrow::extract::pdf_protocol
