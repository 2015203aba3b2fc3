// Writes the starting corpus of every fuzz target: seeds <dir> makes
// <dir>/<target>/<n> for each seed below. Seeds are small valid (and a few
// nearly valid) inputs, so the fuzzer starts from the shapes the parsers take.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <plist/plist.h>
#include <sys/stat.h>
#include <unistd.h>

#include "excerpt.h"
#include "support.h"
#include "support/package_writer.h"

namespace {

using Seeds = std::vector<std::string>;

// Covers both the object form and the positional array form, plus repeated keys, an unknown nested
// key and values at the edges: -1, 250 percent and 18446744073709551615, the largest unsigned
// 64-bit number. Adjacent literals with no comma between them join, so the list yields nine seeds;
// a comma added inside a split object would cut it into two broken ones.
Seeds config_seeds() {
  return {
      R"({})",
      R"({"roots":["~"],"exclude_paths":[],"exclude_names":[],)"
      R"("exclude_extensions":[],"include_hidden":false,"use_default_exclusions":true,)"
      R"("cpu_target_percent":10,"max_content_file_bytes":52428800})",
      R"({"roots":["~/Documents","/Volumes/Backup/"],"exclude_paths":["~/Library","/a//"],)"
      R"("exclude_extensions":[".TXT","..md"],"include_hidden":true,"use_default_exclusions":false,)"
      R"("cpu_target_percent":250})",
      R"([["/r"],["/r/x"],["node_modules"],["log"],true,false,1,0])",
      R"({"roots":["/a"],"roots":["/b"]})",
      R"({"cpu_target_percent":-1})",
      R"({"max_content_file_bytes":18446744073709551615,"unknown":{"deep":[1,2,{"x":null}]}})",
      R"( [ "~" ] )",
      R"("text")",
  };
}

// Joins fields with the NUL separator the multi-field targets split at.
std::string nul_joined(std::initializer_list<std::string_view> parts) {
  std::string out;
  // A flag rather than a test for an empty result, because an empty first part must still be
  // followed by its separator or every later field would move up one place. {"a", "b"} gives the
  // three bytes a, NUL, b, and nothing follows the last part.
  bool first = true;
  for (std::string_view p : parts) {
    if (!first) out.push_back('\0');
    first = false;
    out.append(p);
  }
  return out;
}

// Mixes events written as objects with events written as arrays, because the events target writes
// what it read back in both forms: /r/y with true becomes {"path":"/r/y","recursive":true} and
// ["/r/y",true].
Seeds events_seeds() {
  return {
      R"([])",
      R"([{"path":"/r/a","recursive":true},{"path":"/r/b/"}])",
      R"([["/r/x"],["/r/y",true]])",
      R"([{"path":"/r/a","recursive":false,"flags":7}])",
      R"([{"path":"/r/a","path":"/r/b"}])",
      R"([["/r/x",true,1]])",
      R"({"path":"/r/a"})",
      "[{\"path\":\"/r/caf\\u00e9\"}]",
  };
}

Seeds markup_seeds() {
  return {
      "<!DOCTYPE html><html><head><title>Report</title><style>p{color:red}</style>"
      "<script>var a = '<b>';</script></head><body><p>Fish &amp; Chips&nbsp;&#65;&#x42;</p>"
      "<!-- note --><br/>caf\xC3\xA9</body></html>",
      "<?xml version=\"1.0\"?><rss><channel><item><title>A &lt; B</title></item></channel></rss>",
      "x<!-->y<SCRIPT>z</SCRIPT>w<Style>q</style>",
      "a<!-- never closed",
      "a<b",
      "<scripts>dropped</script >kept",
  };
}

// Each doubled backslash is one backslash in the seed, so the last seed is a lone backslash with
// no control word after it. The first seed spells é both as a hex escape (e9) and as a decimal
// code (233).
Seeds rtf_seeds() {
  return {
      "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Times;}}\\f0\\fs24 Hello\\par World \\'e9 \\u233? \\\\ \\{ \\}}",
      "{\\rtf1 \\b bold\\b0  text\\line next\\-\\~\\*}",
      "\\",
  };
}

// The numeric references sit around the limits of a code point: D800 is a surrogate, 110000 hex is
// one past the last code point, and 4294967296 is 2^32, which would wrap to 0 in 32 bits. The last
// seed mixes ASCII white space with the multi-byte spaces U+00A0, U+3000 and U+202F.
Seeds entities_seeds() {
  return {
      "Fish &amp; Chips &lt;b&gt; &quot;q&quot; &apos;a&apos; &nbsp;",
      "&#65;&#x41;&#X41;&#+65;&#x;&#xD800;&#x110000;&#0;&#4294967296;",
      "AT&T &; &copy; &verylongname; &#00000000065;",
      "  a\t\tb\n\r\xC2\xA0\xE3\x80\x80 c \xE2\x80\xAF",
  };
}

// Three seeds go through the same compress() that the inflate target uses for its round trip; the
// last is plain text handed over as if it were compressed. The long run of one letter unpacks to
// 5003 bytes, 5000 letters and a three-byte ellipsis.
Seeds inflate_seeds() {
  return {
      ferrow::excerpt::compress(""),
      ferrow::excerpt::compress("The quarterly report for 2024 is due on Tuesday. Caf\xC3\xA9 au lait."),
      ferrow::excerpt::compress(std::string(5000, 'a') + "\xE2\x80\xA6"),
      "not a deflate stream",
  };
}

// Each seed opens with the window byte and the flag byte: 18 hex is a window of 24, and flag 1
// makes the last term a prefix. The explicit length 2 keeps a NUL flag byte, which would otherwise
// end the literal. The last text itself holds the bytes 02 and 03, which the target accepts in an
// excerpt only as paired marks.
Seeds excerpt_seeds() {
  std::string hundred;
  // Words whose number divides by 7 get a comma, space, tab and newline after them, the rest a
  // single space: "word0, \t\nword1 word2".
  for (int i = 0; i < 100; ++i) hundred += "word" + std::to_string(i) + (i % 7 ? " " : ", \t\n");
  return {
      std::string("\x18\x01", 2) + nul_joined({"The quarterly report is due. Report early, report often.",
                                               "report", "q"}),
      std::string("\x18\x00", 2) + nul_joined({hundred, "word50"}),
      std::string("\x00\x00", 2) + nul_joined({"CAFE Caf\xC3\xA9 cafe \xC3\x86ther Stra\xC3\x9F" "e", "caf\xC3\xA9",
                                               "STRASSE"}),
      std::string("\x02\x01", 2) + nul_joined({"a\x02" "b\x03" "c ------------------------------------------------"
                                               "------------ d", "b", "d"}),
  };
}

// The bytes of a ZIP archive of the members, as libzip writes it.
std::string zip_of(const std::vector<ferrow::testing::ZipMember>& members) {
  // All archives share one scratch path, so the bytes are read back before the next call can reuse
  // it. The scratch folder comes into being on the first use and goes at a normal exit.
  std::string path = ferrow::fuzz::Scratch::get().dir() + "/seed.zip";
  ferrow::testing::write_zip(path, members);
  return ferrow::testing::read_file(path);
}

// The literal "\x81" is kept apart from "ber.xml" because b and e are hex digits and would be
// taken into the escape. The last seed is 22 bytes, four of signature and 18 zeros: the end record
// of an archive without members.
Seeds zip_seeds() {
  std::string doc = zip_of({{"[Content_Types].xml", "<Types/>"},
                            {"word/document.xml", "<w:document><w:body><w:p><w:r><w:t>Hello</w:t></w:r></w:p>"
                                                  "</w:body></w:document>"},
                            {"\x81" "ber.xml", "u", false, true}});
  // The damaged copy keeps its length and differs in one byte, since XOR with a nonzero value
  // always changes it. The shortened copy loses 10 bytes, which cuts into the 22-byte end record
  // that closes an archive.
  std::string damaged = doc;
  damaged[damaged.size() / 2] ^= 0x55;
  return {
      doc,
      zip_of({{"content.xml", "<office:text><text:p>Hi</text:p></office:text>", false}, {"mimetype", "x", false}}),
      damaged,
      doc.substr(0, doc.size() - 10),
      "PK\x05\x06" + std::string(18, '\0'),
  };
}

// Wraps each text in a record and each record in a chunk of its own, then joins the chunks in the
// order given, so three texts make three chunks in a row.
std::string iwa_of(std::initializer_list<std::string_view> texts) {
  std::string out;
  for (std::string_view t : texts) out += ferrow::testing::iwa_chunk(ferrow::testing::iwa_record(t));
  return out;
}

Seeds iwork_seeds() {
  std::string cut = iwa_of({"Meeting notes for Tuesday"});
  cut[1] = '\x7F';  // declares more than the file holds
  return {
      iwa_of({"Meeting notes for Tuesday", "Quarterly\treport\nsummary", "x1 y2"}),
      iwa_of({"Caf\xC3\xA9 cr\xC3\xA8me br\xC3\xBBl\xC3\xA9" "e"}) + "\x01stop" + iwa_of({"after the stop"}),
      cut,
      std::string("\x00\x05\x00\x00\xFF\xFF\xFF\xFF\x0F", 9),
  };
}

// An extension selector byte (see the ooxml target), then names and contents.
Seeds ooxml_seeds() {
  // Both slides share this paragraph. Slide 10 is listed before slide 2, as sheet 10 is before
  // sheet 2, so number order differs from both archive order and plain string order. The selector
  // byte has no separator after it: the names start at the second byte, even when the selector is
  // itself zero.
  std::string p1 = "<a:p><a:r><a:t>Slide one</a:t></a:r></a:p>";
  return {
      std::string(1, 0) + nul_joined({"word/document.xml",
                                      "<w:document><w:body><w:p><w:r><w:t xml:space=\"preserve\">Hello</w:t>"
                                      "</w:r><w:r><w:tab/><w:t>World &amp; co</w:t></w:r></w:p></w:body></w:document>",
                                      "word/header1.xml", "<w:hdr><w:p><w:r><w:t>Head</w:t></w:r></w:p></w:hdr>",
                                      "word/footnotes.xml", "<w:footnotes><w:t/>skipped<w:t>note</w:t></w:footnotes>"}),
      std::string(1, 2) + nul_joined({"xl/sharedStrings.xml", "<sst><si><t>Name</t></si><si><t>Total</t></si></sst>",
                                      "xl/worksheets/sheet10.xml", "<worksheet><row><c t=\"s\"><v>0</v></c></row></worksheet>",
                                      "xl/worksheets/sheet2.xml", "<worksheet><row><c><v>42</v></c></row></worksheet>"}),
      std::string(1, '\x84') + nul_joined({"ppt/slides/slide10.xml", p1, "ppt/slides/slide2.xml", p1,
                                             "ppt/notesSlides/notesSlide1.xml", "<p:notes><a:t>Note</a:t></p:notes>"}),
      std::string(1, 6) + nul_joined({"content.xml",
                                      "<office:document-content><office:text><text:h>Title</text:h><text:p>Text "
                                      "<text:span>span</text:span> after</text:p></office:text>"
                                      "</office:document-content>",
                                      "mimetype", "application/vnd.oasis.opendocument.text"}),
  };
}

// Several seeds hold numbers that strain the arithmetic: 9223372036854775807 is the largest signed
// 64-bit value, so turning that many hours into seconds overflows, while the longer runs of nines
// do not fit 64 bits at all.
Seeds query_seeds() {
  return {
      "type:video size:>1GB",
      "name:budget type:sheet",
      "modified:7d date:<=2w date:>3d date:3 date:3min date:",
      "size:100 size:1.5k size:0.0001k size:> size:1.2.3 size:5tib size:=5 size:99999999999999999999999gib",
      "EXT:.PDF ext:. kind:folder type:doc type:text ext:tar.gz",
      "in:Projects in:Work folder:/Users/u/Documents",
      "\"ext:pdf\" \"in:My Folder\" a\"b c\"d \"unclosed quote rest",
      "Foo   BAR\t\xE3\x80\x80" "caf\xC3\xA9 \"\" \"  \" report 2024",
      "mod:9223372036854775807h mod:99999999999999999999d",
  };
}

// An extension selector byte (see the read_text target), then the bytes.
Seeds read_text_seeds() {
  // After the byte order mark come "Hi ", the pair D83D DE00 (U+1F600), the lone surrogate D800
  // and a single leftover byte. The length 13 is needed because the literal is full of NULs; it
  // must be recounted when the text changes.
  std::string utf16le = "\xFF\xFE" + std::string("H\0i\0 \0\x3D\xD8\x00\xDE\0\xD8!", 13);
  // Big-endian "Hi" followed by a high surrogate whose second half never comes.
  std::string utf16be = "\xFE\xFF" + std::string("\0H\0i\xD8\x3D", 6);
  return {
      std::string(1, 0) + "Plain text, caf\xC3\xA9, and a bad byte \xFF.\n",
      std::string(1, 1) + utf16le,
      std::string(1, 0) + utf16be,
      std::string(1, 1) + std::string("bin\0ary", 7),
      std::string(1, 2) + "<html><body><p>Fish &amp; Chips</p><script>x</script></body></html>",
      std::string(1, 4) + "{\\rtf1\\ansi Hello\\par World}",
      std::string(1, 0) + "\xFF\xFE",
  };
}

Seeds plist_seeds() {
  std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
      "<plist version=\"1.0\"><dict>"
      "<key>CFBundleDisplayName</key><string>Atlas Map Viewer</string>"
      "<key>CFBundleName</key><string>Atlas &amp; Co</string>"
      "<key>CFBundleIdentifier</key><string>org.example.atlas</string>"
      "<key>LSBackgroundOnly</key><false/>"
      "<key>Nested</key><array><dict><key>a</key><integer>1</integer></dict></array>"
      "</dict></plist>\n";
  std::string text =
      "// old style\n{ CFBundleName = \"Caf\\U00e9\"; CFBundleIdentifier = org.example.cafe; "
      "LSBackgroundOnly = YES; Data = <0fbd 7777>; List = (a, \"b\", { c = d; }); /* end */ }";
  // The last seed starts with a UTF-8 byte order mark and writes A twice, as octal 101 and as
  // U+0041, then U+1F600 as a surrogate pair.
  Seeds seeds = {xml, text, "{ }", "\xEF\xBB\xBF{ a = \"\\101\\U0041\\UD83D\\UDE00\"; }"};
  // A binary list written by libplist.
  plist_t root = plist_new_dict();
  // The dictionary takes over each node set on it, so the single plist_free(root) below releases
  // them all.
  plist_dict_set_item(root, "CFBundleName", plist_new_string("Caf\xC3\xA9 \xF0\x9F\x98\x80"));
  plist_dict_set_item(root, "CFBundleIdentifier", plist_new_string("org.example.cafe"));
  plist_dict_set_item(root, "LSBackgroundOnly", plist_new_bool(1));
  plist_dict_set_item(root, "Count", plist_new_uint(3));
  char* bin = nullptr;
  uint32_t len = 0;
  plist_to_bin(root, &bin, &len);
  // Copies by length, as a binary list contains NULs, and before the buffer is freed. If the
  // conversion fails, bin stays null, freeing it does nothing, and the four text seeds are still
  // returned.
  if (bin) seeds.emplace_back(bin, len);
  std::free(bin);
  plist_free(root);
  return seeds;
}

// A locale, NUL, then the entry's text.
Seeds desktop_seeds() {
  return {
      nul_joined({"de_AT.UTF-8@euro",
                  "# comment\n[Desktop Entry]\nType=Application\nName=Text Editor\nName[de]=Texteditor\n"
                  "Name[de_AT]= \nGenericName=Editor\nExec=\"/usr/bin/text editor\" %F\nNoDisplay=false\n"
                  "[Desktop Action new]\nName=New\n"}),
      nul_joined({"", "[Desktop Entry]\r\nType = Application\r\nName=A\\sB\\\\C\\n\r\nExec=gimp-2.10 %U\r\nHidden=true\r\n"}),
      nul_joined({"C", "[Desktop Entry]\nType=Link\nName=Site\n"}),
  };
}

Seeds fw_configure_seeds() {
  return {
      R"({"roots":["~","/media/backup"],"exclude_paths":["~/Library"],"exclude_extensions":[".log"],)"
      R"("include_hidden":false,"use_default_exclusions":true,"cpu_target_percent":10})",
      R"({"cpu_target_percent":0})",
      R"({"cpu_target_percent":250,"roots":[],"nonsense":{"a":[1]}})",
      R"({"include_hidden":null})",
      R"({"roots":"~"})",
      R"([["/a"]])",
      R"( {"roots":["/a"],"roots":["/b"]} )",
      "",
      R"({} x)",
  };
}

// "$ROOT" stands for the target's indexed folder.
Seeds fw_apply_events_seeds() {
  // The target puts its real folder in place of each mark before sending the text. Its tree has a,
  // a/b, x.txt, .hidden, node_modules/m.js and App.app, while "missing" is never created, so the
  // seeds name both present and absent paths.
  return {
      R"([])",
      R"([{"path":"$ROOT","recursive":true}])",
      R"([["$ROOT/a"],["$ROOT/a/b/",true],{"path":"$ROOT/x.txt"}])",
      R"([["$ROOT/node_modules/m.js"],["$ROOT/App.app/Contents/Info.plist",true],["$ROOT/missing",true]])",
      R"([["$ROOT/.hidden"],["/elsewhere",true],["$ROOT//a//b"],["$ROOT/a/../a"]])",
      R"([{"path":"$ROOT","recursive":false,"extra":1},{"path":"$ROOT","recursive":true}])",
      R"([{"path":"$ROOT","path":"$ROOT"}])",
      R"([["$ROOT",true,false]])",
  };
}

const std::map<std::string, std::function<Seeds()>>& generators() {
  // Holds the functions, not their results, so a seed list is built only when main() reaches it.
  // The key becomes the folder name, and a seed function not entered here writes nothing.
  static const std::map<std::string, std::function<Seeds()>> table = {
      {"config", config_seeds},     {"events", events_seeds},   {"markup", markup_seeds},
      {"rtf", rtf_seeds},           {"entities", entities_seeds}, {"inflate", inflate_seeds},
      {"excerpt", excerpt_seeds},   {"zip", zip_seeds},         {"iwork", iwork_seeds},
      {"ooxml", ooxml_seeds},       {"query", query_seeds},     {"read_text", read_text_seeds},
      {"plist", plist_seeds},       {"desktop", desktop_seeds}, {"fw_configure", fw_configure_seeds},
      {"fw_apply_events", fw_apply_events_seeds},
  };
  return table;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
    return 2;
  }
  std::string root = argv[1];
  // Makes one level only, so the parent must exist. An existing folder is fine, which allows
  // repeated runs; if the path is a plain file, the mkdir of the first target folder fails
  // instead.
  if (::mkdir(root.c_str(), 0755) != 0 && errno != EEXIST) {
    std::perror(root.c_str());
    return 1;
  }
  for (const auto& [target, make] : generators()) {
    std::string dir = root + "/" + target;
    if (::mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST) {
      std::perror(dir.c_str());
      return 1;
    }
    int n = 0;
    for (const std::string& seed : make()) {
      char name[16];
      // Numbers start at 001 and follow list order, so a seed inserted in the middle renames those
      // after it, and a shortened list leaves old files behind. Even a ten-digit number fits: 5 +
      // 10 + 1 bytes is 16.
      std::snprintf(name, sizeof name, "seed-%03d", ++n);
      std::string path = dir + "/" + name;
      std::ofstream f(path, std::ios::binary | std::ios::trunc);
      f.write(seed.data(), static_cast<std::streamsize>(seed.size()));
      // Closing flushes the buffer, so a full disk may show only here. The stream also remembers a
      // failed open or write, so the one test after the close covers all three.
      f.close();
      if (!f) {
        std::fprintf(stderr, "%s: cannot be written\n", path.c_str());
        return 1;
      }
    }
  }
  return 0;
}
