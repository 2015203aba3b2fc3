#include "app/shell/index_fault.h"

#include <array>
#include <utility>

#include "app/shell/localized.h"

namespace ferrow::app {
namespace {

// Per fault, in the order of IndexFault: the sentence, and its few words.
constexpr std::array<std::pair<const char*, const char*>, 3> kFaultTexts = {{
    {"The disk holding the index is full: indexing resumes when space is freed", "The disk holding the index is full"},
    {"The index cannot be read or written: indexing resumes when it can", "The index cannot be read or written"},
    {"The index is damaged: rebuild it to search again", "The index is damaged"},
}};

}  // namespace

QString indexFaultText(IndexFault fault) { return localized(kFaultTexts.at(static_cast<size_t>(fault)).first); }

QString indexFaultBrief(IndexFault fault) { return localized(kFaultTexts.at(static_cast<size_t>(fault)).second); }

}  // namespace ferrow::app
