// The event-list reader through the export: any text (cut at its first NUL,
// as a C string is; "$ROOT" stands for the indexed folder) sent to
// fw_apply_events on an engine indexing a small tree that never changes.
// The answer is the reader's error exactly when the reader refuses the text,
// and no batch, whatever it names, changes what the index holds.
#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include "db/event.h"
#include "ferrow.h"
#include "support.h"
#include "util/unicode.h"

using nlohmann::json;

namespace {

constexpr std::string_view kRootMark = "$ROOT";

json reply(char* text) {
  FUZZ_CHECK(text != nullptr);
  json value = json::parse(text, nullptr, /*allow_exceptions=*/false);
  fw_string_free(text);
  FUZZ_CHECK(value.is_object());
  return value;
}

struct Fixture {
  FwEngine* engine = nullptr;
  std::string root;
  json counts;  // files and dirs after the first scan

  Fixture() {
    auto& scratch = ferrow::fuzz::Scratch::get();
    root = scratch.dir() + "/tree";
    for (const char* d : {"/tree", "/tree/a", "/tree/a/b", "/tree/node_modules", "/tree/App.app"}) {
      ::mkdir((scratch.dir() + d).c_str(), 0700);
    }
    for (const char* f : {"tree/x.txt", "tree/a/y.md", "tree/a/b/z.txt", "tree/node_modules/m.js", "tree/.hidden"}) {
      scratch.write(f, "text");
    }
    engine = fw_engine_open((scratch.dir() + "/index.sqlite").c_str());
    FUZZ_CHECK(engine != nullptr);
    json config = {{"roots", {root}}, {"cpu_target_percent", 100}};
    FUZZ_CHECK(!reply(fw_configure(engine, config.dump().c_str())).contains("error"));
    FUZZ_CHECK(reply(fw_scan_roots(engine))["cancelled"] == false);
    counts = held();
  }

  json held() const {
    json stats = reply(fw_stats(engine));
    return {stats["files"], stats["dirs"]};
  }
};

std::string with_root(std::string_view text, const std::string& root) {
  std::string out;
  for (size_t at = 0;;) {
    size_t mark = text.find(kRootMark, at);
    out.append(text.substr(at, mark == std::string_view::npos ? std::string_view::npos : mark - at));
    if (mark == std::string_view::npos) return out;
    out += root;
    at = mark + kRootMark.size();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Fixture fixture;
  std::string text = with_root(ferrow::fuzz::as_text(data, size), fixture.root);
  text.resize(std::strlen(text.c_str()));  // what the C string holds

  json answer = reply(fw_apply_events(fixture.engine, text.c_str()));
  const bool readable = ferrow::db::events_from_text(ferrow::unicode::lossy_utf8(text)).has_value();
  if (!readable) {
    FUZZ_CHECK(answer == json({{"error", "events must be a JSON array of {path, recursive}"}}));
    return 0;
  }
  FUZZ_CHECK(answer.size() == 8 && answer["cancelled"] == false);
  FUZZ_CHECK(answer["errors"] == 0);
  FUZZ_CHECK(fixture.held() == fixture.counts);
  return 0;
}
