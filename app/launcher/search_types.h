// The launcher's value types: its three result columns, their state, the
// selected row and one displayed result. Shared by the search model, the
// icon cache and the result views.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <QString>

#include "app/shell/index_fault.h"

namespace ferrow::app {

// Raw values index SearchModel's columns.
enum class ColumnID : int { apps = 0, names = 1, contents = 2 };

inline constexpr std::array<ColumnID, 3> kAllColumns = {ColumnID::apps, ColumnID::names, ColumnID::contents};

inline constexpr int raw(ColumnID c) { return static_cast<int>(c); }
// The column of a raw value; nothing outside 0 to 2.
std::optional<ColumnID> column_from_raw(int raw);
// The column's heading, localised: "Applications", "File names", "File contents".
QString column_title(ColumnID c);

// One hit of an engine answer, whichever search gave it; fields a search
// does not report stay empty.
struct SearchHit {
  std::string name;  // display name
  std::string path;  // absolute; for applications, the desktop entry or bundle
  bool isDir = false;
  std::optional<std::string> kind;      // match kind; "exact" for an exact application name
  std::optional<int64_t> size;          // bytes
  std::optional<double> mtime;          // seconds since 1970-01-01 UTC
  std::optional<std::string> excerpt;   // with the highlight markers U+0002 and U+0003
  std::optional<std::string> bundleID;  // an application's identifier (desktop file ID)

  bool operator==(const SearchHit&) const = default;
};

// One displayed result: a hit with its column and an `id` unique within the
// column: the column's raw value, "#", the hit's position in its answer, "#",
// the path ("1#0#/home/me/a.txt").
struct ResultItem : SearchHit {
  std::string id;
  ColumnID column = ColumnID::apps;

  bool operator==(const ResultItem&) const = default;
};

// Why a search gave no answer: the message, and the storage trouble of the
// index when the engine named one.
struct SearchFailure {
  std::string message;
  std::optional<IndexFault> fault = std::nullopt;

  bool operator==(const SearchFailure&) const = default;
};

struct ColumnState {
  std::vector<ResultItem> items;
  int64_t total = 0;  // matches the engine reported; may exceed items.size()
  double ms = 0;      // the engine's search time
  bool isLoading = false;
  bool collapsed = false;  // folded by its header; only the view changes it
  // The search failed: the column says so rather than "No results".
  std::optional<SearchFailure> failure;

  bool operator==(const ColumnState&) const = default;
};

// What the launcher says about the last action on a result, until the next
// search, selection or showing: the path was copied, or the result is no
// longer there (a file or folder) or no longer installed (an application).
struct Notice {
  enum class Kind { kPathCopied, kNoLongerThere, kNoLongerInstalled };
  Kind kind = Kind::kPathCopied;
  std::string name;  // the result's name

  bool operator==(const Notice&) const = default;
};

struct Selection {
  ColumnID column = ColumnID::apps;
  int row = 0;
  std::string path;  // finds the item again when `row` no longer fits

  bool operator==(const Selection&) const = default;
};

}  // namespace ferrow::app
