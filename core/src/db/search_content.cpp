/*
 * Answers a content query with ranked hits and excerpts, and proposes a near spelling for a word
 * from the index's own vocabulary. A search first ranks on the full-text index joined to files
 * alone, and turns to a slower statement that also joins dirs when a filter needs the folder path
 * or a tie at the cut leaves the choice open. Hits on offline volumes are then dropped, the list
 * is cut to the limit, and only the hits left get an excerpt, found by the files id that is
 * carried along until then.
 */
#include "db/search_content.h"

#include <algorithm>
#include <compare>
#include <utility>

#include "db/filter_sql.h"
#include "db/path_resolver.h"
#include "excerpt.h"
#include "rank.h"
#include "util/unicode.h"

namespace ferrow::db {

namespace {

// The filter clauses go between head and tail. The bare ? of the tail takes the number after the
// largest one used before it, so the row limit must be the last value bound.
constexpr std::string_view kPlainHead =
    "SELECT f.id, f.dir, f.name, f.size, f.mtime, bm25(bodies) AS score\n"
    "  FROM bodies JOIN files f ON f.id = bodies.rowid\n"
    "  WHERE bodies MATCH ?1";
constexpr std::string_view kPlainTail = "\n  ORDER BY score LIMIT ?";
// The CASE keeps an entry of the root folder at /name, where plain joining would give //name.
constexpr std::string_view kFullPathHead =
    "SELECT f.id, (CASE d.path WHEN '/' THEN '' ELSE d.path END || '/' || f.name) AS fp, f.name, f.size, f.mtime, "
    "bm25(bodies) AS score\n"
    "  FROM bodies JOIN files f ON f.id = bodies.rowid JOIN dirs d ON d.id = f.dir\n"
    "  WHERE bodies MATCH ?1";
constexpr std::string_view kFullPathTail = "\n  ORDER BY score, fp LIMIT ?";

// A hit with the files.id that selects its stored text.
struct Found {
  int64_t id = 0;
  ContentHit hit;
};

// Columns 2 to 5 of both statements: name, size, mtime, bm25.
Status read_hit_columns(const Stmt& s, ContentHit& hit) {
  auto name = s.get_text(2);
  if (!name) return fail(name.error());
  auto size = s.get_int64(3);
  if (!size) return fail(size.error());
  auto mtime = s.get_int64(4);
  if (!mtime) return fail(mtime.error());
  auto bm25 = s.get_double(5);
  if (!bm25) return fail(bm25.error());
  hit.name = std::move(*name);
  hit.size = *size;
  hit.mtime = *mtime;
  // SQLite's bm25 is lower for better matches, so a row with -2.5 gets the score 2.5 and higher is
  // better from here on.
  hit.score = -*bm25;
  return {};
}

// Rows in SQLite's order: bm25 ascending, ties by full path.
Result<std::vector<Found>> run_full_path(Connection& conn, const std::string& clauses, SqlValues values,
                                         int64_t row_limit) {
  auto stmt = conn.prepare_cached(std::string(kFullPathHead) + clauses + std::string(kFullPathTail));
  if (!stmt) return fail(stmt.error());
  values.emplace_back(row_limit);
  if (auto b = bind_values(**stmt, values); !b) return fail(b.error());
  std::vector<Found> out;
  for (;;) {
    auto row = (*stmt)->step();
    if (!row) return fail(row.error());
    if (!*row) return out;
    Found f;
    auto id = (*stmt)->get_int64(0);
    if (!id) return fail(id.error());
    auto path = (*stmt)->get_text(1);
    if (!path) return fail(path.error());
    if (auto s = read_hit_columns(**stmt, f.hit); !s) return fail(s.error());
    f.id = *id;
    f.hit.path = std::move(*path);
    out.push_back(std::move(f));
  }
}

// Keeps the folder id beside the hit until its path is resolved.
struct PlainRow {
  Found found;
  int64_t dir = 0;
};

// Higher scores first (a total order of doubles), then paths by bytes.
void sort_hits(std::vector<Found>& hits) {
  std::stable_sort(hits.begin(), hits.end(), [](const Found& a, const Found& b) {
    if (auto c = std::strong_order(b.hit.score, a.hit.score); c != 0) return c < 0;
    return a.hit.path < b.hit.path;
  });
}

// Without the join on dirs. When the row after the kept ones ties with the
// last kept one, SQLite's choice among equal scores is arbitrary, and the
// full-path statement must decide: then nullopt.
Result<std::optional<std::vector<Found>>> run_plain(Connection& conn, const std::string& clauses, SqlValues values,
                                                    size_t keep) {
  auto stmt = conn.prepare_cached(std::string(kPlainHead) + clauses + std::string(kPlainTail));
  if (!stmt) return fail(stmt.error());
  // One row beyond those kept shows whether the cut falls inside a group of equal scores.
  values.emplace_back(static_cast<int64_t>(keep + 1));
  if (auto b = bind_values(**stmt, values); !b) return fail(b.error());
  std::vector<PlainRow> rows;
  for (;;) {
    auto row = (*stmt)->step();
    if (!row) return fail(row.error());
    if (!*row) break;
    PlainRow r;
    auto id = (*stmt)->get_int64(0);
    if (!id) return fail(id.error());
    auto dir = (*stmt)->get_int64(1);
    if (!dir) return fail(dir.error());
    if (auto s = read_hit_columns(**stmt, r.found.hit); !s) return fail(s.error());
    r.found.id = *id;
    r.dir = *dir;
    rows.push_back(std::move(r));
  }
  // With keep 2, scores 5, 4, 3 drop the third row and go on, while 5, 3, 3 give nullopt. Fewer
  // rows than asked for mean that every match is in hand and no cut was made. keep must be at
  // least 1 for the index below.
  if (rows.size() == keep + 1) {
    // Scores are negated bm25 values: "bm25 not greater" is "score not less".
    if (!(rows[keep].found.hit.score < rows[keep - 1].found.hit.score)) return std::nullopt;
    rows.pop_back();
  }
  PathResolver paths(conn);
  std::vector<Found> out;
  out.reserve(rows.size());
  for (auto& r : rows) {
    auto path = paths.full(r.dir, r.found.hit.name);
    if (!path) return fail(path.error());
    r.found.hit.path = std::move(*path);
    out.push_back(std::move(r.found));
  }
  // The plain statement orders by score alone, so ties among the kept rows still have to be put in
  // path order.
  sort_hits(out);
  return std::optional(std::move(out));
}

struct ExcerptTerms {
  std::vector<std::string> words;
  bool last_is_prefix = false;
};

// Phrases are split at each space, so "red car" adds red and car; two spaces in a row add an empty
// word.
ExcerptTerms excerpt_terms(const query::Query& query) {
  ExcerptTerms t;
  t.words = query.terms;
  for (const auto& phrase : query.phrases) {
    size_t start = 0;
    while (start <= phrase.size()) {
      size_t end = phrase.find(' ', start);
      if (end == std::string::npos) end = phrase.size();
      t.words.push_back(phrase.substr(start, end - start));
      start = end + 1;
    }
  }
  // Phrase words are appended after the terms, so the last word is a typed term only when there
  // are no phrases.
  t.last_is_prefix = query.phrases.empty() && !query.terms.empty() && unicode::char_count(query.terms.back()) >= 3;
  return t;
}

// One statement serves every hit. A missing row or a text that does not
// decompress leaves the excerpt empty; any other failure is the search's.
Status add_excerpts(Connection& conn, std::vector<Found>& hits, const ExcerptTerms& terms,
                    const std::function<bool()>& overtaken) {
  auto stmt = conn.prepare_cached("SELECT z FROM texts WHERE id = ?1");
  if (!stmt) return fail(stmt.error());
  // SQLite refuses to bind to a statement that was stepped and not reset, hence the reset before
  // each id.
  for (auto& f : hits) {
    // Asked before each hit, so an overtaken search stops between two excerpts and returns an
    // error instead of partial results.
    if (overtaken && overtaken()) return fail("interrupted");
    (*stmt)->reset();
    if (auto b = (*stmt)->bind_int64(1, f.id); !b) return b;
    auto row = (*stmt)->step();
    if (!row) return fail(row.error());
    if (!*row) continue;
    auto z = (*stmt)->get_blob(0);
    if (!z) return fail(z.error());
    if (auto text = excerpt::decompress(*z)) {
      f.hit.excerpt = excerpt::excerpt(*text, terms.words, terms.last_is_prefix, kExcerptWords);
    }
  }
  return {};
}

Result<std::vector<Found>> ranked_rows(Connection& conn, const query::Query& query, const std::string& expr,
                                       size_t limit) {
  // The match expression must come first, as both statements name it ?1; the filters add their
  // values behind it.
  SqlValues values{expr};
  const std::string clauses = filter_sql(query.filters, values, false);
  const size_t rows = limit + kContentExtraRows;
  // The plain statement has no table d, so a clause naming d.path would not prepare there.
  if (clauses.find("d.path") == std::string::npos) {
    // Passes a copy of the values: run_plain appends its own row limit, and the full-path run must
    // start without it.
    auto plain = run_plain(conn, clauses, values, rows);
    if (!plain) return fail(plain.error());
    if (*plain) return std::move(**plain);
  }
  return run_full_path(conn, clauses, std::move(values), static_cast<int64_t>(rows));
}

}  // namespace

Result<ContentResults> search_content(Connection& conn, const query::Query& query, size_t limit,
                                      const std::vector<std::string>& offline_volumes,
                                      const std::function<bool()>& overtaken) {
  limit = std::max<size_t>(limit, 1);  // the engine passes at least 1
  if (query.filters.names_only || query.filters.folders_only) return ContentResults{};
  std::optional<std::string> expr = query::fts_content_expr(query);
  if (!expr) return ContentResults{};
  auto found = ranked_rows(conn, query, *expr, limit);
  if (!found) return fail(found.error());
  // Must precede the count and the cut, so that offline hits neither add to the total nor take a
  // place within the limit. The extra rows read by ranked_rows help to fill those places.
  std::erase_if(*found, [&](const Found& f) { return on_offline_volume(f.hit.path, offline_volumes); });
  ContentResults out;
  // Counts the rows read, not all matches: it never exceeds limit plus kContentExtraRows.
  out.total = found->size();
  if (found->size() > limit) found->resize(limit);
  if (auto s = add_excerpts(conn, *found, excerpt_terms(query), overtaken); !s) return fail(s.error());
  out.hits.reserve(found->size());
  for (auto& f : *found) out.hits.push_back(std::move(f.hit));
  return out;
}

// Looks only at indexed words that share the term's first character, so a mistake in that
// character is not corrected. The index holds words folded by its tokenizer, and the term is
// compared as given.
Result<std::optional<std::string>> suggest(Connection& conn, std::string_view term) {
  std::u32string wanted;
  for (size_t i = 0; i < term.size();) wanted.push_back(unicode::next_char(term, i));
  if (wanted.size() <= 3) return std::optional<std::string>();
  std::string lower;
  std::string upper;  // empty when no character follows the first: the range is empty
  unicode::append_utf8(wanted[0], lower);
  // For helo the range runs from h up to but not including i. The surrogates D800 to DFFF have no
  // UTF-8 form and cannot serve as a bound.
  if (char32_t next = wanted[0] + 1; next <= 0x10FFFF && (next < 0xD800 || next > 0xDFFF)) {
    unicode::append_utf8(next, upper);
  }
  auto stmt = conn.prepare_cached("SELECT term, doc FROM bodies_vocab WHERE term >= ?1 AND term < ?2 LIMIT 20000");
  if (!stmt) return fail(stmt.error());
  if (auto b = (*stmt)->bind_text(1, lower); !b) return fail(b.error());
  if (auto b = (*stmt)->bind_text(2, upper); !b) return fail(b.error());
  // Words of 4 to 7 characters may differ by one edit, longer ones by two.
  const size_t allowed = wanted.size() < 8 ? 1 : 2;
  std::optional<std::string> best;
  size_t best_distance = 0;
  int64_t best_docs = 0;
  std::u32string chars;
  for (;;) {
    auto row = (*stmt)->step();
    if (!row) return fail(row.error());
    if (!*row) return best;
    auto word = (*stmt)->get_text(0);
    if (!word) return fail(word.error());
    auto docs = (*stmt)->get_int64(1);
    if (!docs) return fail(docs.error());
    chars.clear();
    for (size_t i = 0; i < word->size();) chars.push_back(unicode::next_char(*word, i));
    // The difference in length is the least number of edits possible, so helping is ruled out for
    // helo (3 against 1) without computing a distance. The term itself is never its own
    // suggestion.
    size_t diff = chars.size() > wanted.size() ? chars.size() - wanted.size() : wanted.size() - chars.size();
    if (diff > allowed || *word == term) continue;
    auto d = rank::osa_distance(wanted, chars, allowed);
    if (!d) continue;
    // Fewer edits win, then more documents, then the smaller word by bytes, which makes the choice
    // independent of row order. For helo, hello in 40 documents beats help in 12, both one edit
    // away.
    bool better = !best || *d < best_distance || (*d == best_distance && *docs > best_docs) ||
                  (*d == best_distance && *docs == best_docs && *word < *best);
    if (better) {
      best = std::move(*word);
      best_distance = *d;
      best_docs = *docs;
    }
  }
}

}  // namespace ferrow::db
