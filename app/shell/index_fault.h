// Storage trouble of the index itself, as error replies of the engine name
// it under "fault", and what the user is told of it, in one place: the
// indexer's status (the diagnostics window) and the launcher say the same.
#pragma once

#include <QString>

namespace ferrow::app {

// The disk holding the index is full, reading or writing it failed, or the
// file is damaged. Never the fault of a document or folder being indexed.
enum class IndexFault { kDiskFull, kIoError, kDamaged };

// Localised: the disk holding the index is full, the index cannot be read
// or written (both: indexing resumes by itself), or it is damaged (a
// rebuild is needed).
QString indexFaultText(IndexFault fault);
// The same in a few words, for a status line beside other parts.
QString indexFaultBrief(IndexFault fault);

}  // namespace ferrow::app
