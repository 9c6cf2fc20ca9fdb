/*
 * Tests the prompt-list text format. parse_prompt_list turns lines into web and dialog maps from
 * key to entry (a visible flag and a count). write_prompt_list turns those maps back into CRLF
 * text. prompt_key reduces an address to the key the maps use. A "web=" or "dlg=" line starts an
 * entry, and a "vis=flag:count" line after it sets that entry.
 */
#include "manifest/textfiles/prompt_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "manifest/textfiles/text_lines.h"
#include "platform/utf.h"

namespace {

using manifests::textfiles::parse_prompt_list;
using manifests::textfiles::prompt_entry_t;
using manifests::textfiles::prompt_key;
using manifests::textfiles::prompt_list_t;
using manifests::textfiles::write_prompt_list;

using entries_t = std::map<std::string, prompt_entry_t>;

// Key words match in any letter case, and the value is everything after the first "=". A vis line
// changes only the entry started last. Only a first part of exactly 1 is visible. Unreadable
// numbers become 0, while " 1:-3z" still reads 1 and -3. A repeated key starts over as visible
// with count 0. Empty keys are dropped together with their vis line.
TEST(PromptList, Parse) {
  struct case_t {
    const char* what;
    std::vector<std::string> lines;
    entries_t web;
    entries_t dialogs = {};
  };
  const case_t cases[] = {
      {.what = "a new entry is visible with count 0", .lines = {"web=a"}, .web = {{"a", {true, 0}}}},
      {.what = "vis 0:5 hides and counts", .lines = {"web=a", "vis=0:5"}, .web = {{"a", {false, 5}}}},
      {.what = "only 1 is visible", .lines = {"web=a", "vis=2:1"}, .web = {{"a", {false, 1}}}},
      {.what = "key words in any case", .lines = {"WEB=a", "Vis=0:3", "DLG=d"}, .web = {{"a", {false, 3}}},
       .dialogs = {{"d", {true, 0}}}},
      {.what = "the value is everything after the first =", .lines = {"web=http://x/?a=b=c"},
       .web = {{"http://x/?a=b=c", {true, 0}}}},
      {.what = "vis before any entry has no effect", .lines = {"vis=0:9", "web=a"}, .web = {{"a", {true, 0}}}},
      {.what = "vis applies to the entry started last", .lines = {"web=a", "web=b", "vis=0:1"},
       .web = {{"a", {true, 0}}, {"b", {false, 1}}}},
      {.what = "a later entry with the same key replaces the earlier", .lines = {"web=a", "vis=0:4", "web=a"},
       .web = {{"a", {true, 0}}}},
      {.what = "a vis without exactly two parts is ignored",
       .lines = {"web=a", "vis=0", "web=b", "vis=0:1:2", "web=c", "vis=0:7"},
       .web = {{"a", {true, 0}}, {"b", {true, 0}}, {"c", {false, 7}}}},
      {.what = "unreadable numbers count as 0", .lines = {"web=a", "vis=x:y", "web=b", "vis= 1:-3z"},
       .web = {{"a", {false, 0}}, {"b", {true, -3}}}},
      {.what = "an empty key is not stored", .lines = {"web=", "vis=0:1", "dlg=", "web=b"}, .web = {{"b", {true, 0}}}},
      {.what = "lines without =, starting with = or with another word are ignored",
       .lines = {"web", "=web=a", "foo=bar", "web=k", "vis 0:1", "url=x"}, .web = {{"k", {true, 0}}}},
      {.what = "dialog and web keys are separate", .lines = {"dlg=k", "vis=0:2", "web=k"},
       .web = {{"k", {true, 0}}}, .dialogs = {{"k", {false, 2}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    prompt_list_t list = parse_prompt_list(c.lines);
    EXPECT_EQ(list.web, c.web);
    EXPECT_EQ(list.dialogs, c.dialogs);
  }
}

// Dialogs are written before web entries, each map in key order. Every entry becomes its key line
// plus a "vis=flag:count" line, each ended by CRLF. An empty list writes nothing.
TEST(PromptList, WriteDialogsFirstInKeyOrder) {
  prompt_list_t list;
  list.web["https://b/"] = {true, 0};
  list.web["https://a/"] = {false, 12};
  list.dialogs["zdlg"] = {true, -1};
  list.dialogs["adlg"] = {false, 0};
  EXPECT_EQ(write_prompt_list(list),
            "dlg=adlg\r\nvis=0:0\r\ndlg=zdlg\r\nvis=1:-1\r\nweb=https://a/\r\nvis=0:12\r\nweb=https://b/\r\nvis=1:0\r\n");
  EXPECT_EQ(write_prompt_list({}), "");
}

// A key holding CR or LF is skipped whole; written out, it would split into an extra "vis=0:9"
// line that would set a different entry when read back.
TEST(PromptList, KeysWithLineEndsAreNotWritten) {
  prompt_list_t list;
  list.web["a\r\nvis=0:9"] = {true, 0};
  list.web["b"] = {true, 0};
  EXPECT_EQ(write_prompt_list(list), "web=b\r\nvis=1:0\r\n");
}

// What the component writes reads back the same, in UTF-8 and in UTF-16LE with a byte-order mark.
TEST(PromptList, RoundTripInBothEncodings) {
  prompt_list_t list;
  list.web["https://www.example.com/login"] = {false, 5};
  list.web["https://b\xC3\xBC" "cher.example/\xE2\x82\xAC"] = {true, 0};
  // The largest and smallest 32-bit counts check the full range. The minimum is spelled
  // -2147483647 - 1 because the literal 2147483648 does not fit an int.
  list.web["x"] = {true, 2147483647};
  list.dialogs["notepad.exe|Open"] = {false, -2147483647 - 1};
  std::string utf8 = write_prompt_list(list);
  EXPECT_EQ(parse_prompt_list(manifests::textfiles::split_text_lines(utf8)), list);

  std::u16string wide = platform::utf8_to_utf16(utf8);
  // Builds the UTF-16LE copy by hand, with the byte-order mark FF FE and each code unit low byte
  // first; split_text_lines must give the same lines as from the UTF-8 text.
  std::string utf16 = "\xFF\xFE";
  for (char16_t c : wide) {
    utf16.push_back(static_cast<char>(c & 0xFF));
    utf16.push_back(static_cast<char>(c >> 8));
  }
  EXPECT_EQ(parse_prompt_list(manifests::textfiles::split_text_lines(utf16)), list);
}

// The key is lower-cased, fragment included, cut at the first "?", and returned as UTF-8. So
// addresses that differ only in their query share one key, and a query-only address gives the
// empty key.
TEST(PromptList, Key) {
  struct case_t {
    const char* what;
    std::u16string url;
    std::string key;
  };
  const case_t cases[] = {
      {.what = "lower case", .url = u"HTTPS://Example.COM/Login", .key = "https://example.com/login"},
      {.what = "cut before the query", .url = u"https://x/a?b=1?c", .key = "https://x/a"},
      {.what = "the fragment stays", .url = u"https://x/a#F", .key = "https://x/a#f"},
      {.what = "empty", .url = u"", .key = ""},
      {.what = "only a query", .url = u"?a", .key = ""},
      {.what = "UTF-8", .url = u"https://x/\u00FC", .key = "https://x/\xC3\xBC"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(prompt_key(c.url), c.key);
  }
  EXPECT_EQ(prompt_key(u"https://x/a?q=1"), prompt_key(u"https://x/a?q=2"));
}

}  // namespace
