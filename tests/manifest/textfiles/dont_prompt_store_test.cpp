/*
 * Tests how text files are sent to the Agent and how the don't-prompt list is read, queried and
 * rewritten. text_saver_t hands a file's whole text to the fake channel, addressed to the Agent
 * window. dont_prompt_store_t finds its list file through the dontpromptlist_filename setting,
 * answers queries from memory, and on each add sends the complete list back through that saver.
 * The SaveFile fixture supplies the channel, the saver and a trace capture. DontPrompt adds a
 * scratch folder and in-memory settings, so each test writes its own list file before it builds a
 * store.
 */
#include "manifest/textfiles/dont_prompt_store.h"

#include <gtest/gtest.h>

#include <string>

#include "manifest/fixed_locations.h"
#include "testing/memory_settings.h"
#include "testing/fake_channel.h"
#include "manifest/scratch_folder.h"
#include "manifest/textfiles/text_saver.h"
#include "tracecore/test_sink.h"

namespace {

using manifests::textfiles::dont_prompt_store_t;
using manifests::textfiles::text_saver_t;

// Passed to the saver and expected back unchanged on each recorded transfer.
constexpr std::uint32_t kManifestMessage = 0xC123;

// A channel whose Agent runs.
qvtest::fake_channel_t running_agent() {
  qvtest::fake_channel_t channel;
  // A non-zero window handle is what marks the Agent as found; tests set it to 0 to stand for an
  // Agent that is not running.
  channel.agent = 0x1234;
  return channel;
}

// Members are built in declaration order: locations needs source, and saver takes channel and
// locations, so this order must hold.
class SaveFile : public ::testing::Test {
 protected:
  qvtest::fixed_location_source_t source;
  manifests::locations::template_locations_t locations{source};
  qvtest::fake_channel_t channel = running_agent();
  text_saver_t saver{channel, kManifestMessage, locations};
  tracecore::testing::capture_t trace;
};

// The UTF-16 path reaches the channel as UTF-8 in `name`, so ü becomes the two bytes C3 BC. The
// text is passed byte for byte with its CRLF kept, and the trace shows the path shortened to a
// "zek::" form.
TEST_F(SaveFile, SendsTheTextNamedByItsPath) {
  saver.savefile(u"C:\\Users\\Ann\\AppData\\Roaming\\Corvantis\\ZEM\\Templates\\b\u00FC.txt", "web=x\r\n");
  ASSERT_EQ(channel.texts.size(), 1u);
  EXPECT_EQ(channel.texts[0].text, "web=x\r\n");
  EXPECT_EQ(channel.texts[0].target, channel.agent);
  EXPECT_EQ(channel.texts[0].message, kManifestMessage);
  EXPECT_EQ(channel.texts[0].name, "C:\\Users\\Ann\\AppData\\Roaming\\Corvantis\\ZEM\\Templates\\b\xC3\xBC.txt");
  EXPECT_TRUE(trace.contains("save zek::b\xC3\xBC.txt")) << trace.dump();
  EXPECT_TRUE(trace.has('U', "EL::IPC"));
}

// In each case savefile must send nothing and leave a trace: an empty path, no Agent (handle 0),
// or a channel that throws. The throw must be caught inside savefile, because the test calls it
// directly and would otherwise fail on the exception.
TEST_F(SaveFile, NothingIsSent) {
  struct case_t {
    const char* what;
    std::u16string path;
    agent_channel::window_handle_t agent;
    bool throws;
    const char* traced;
  };
  const case_t cases[] = {
      {.what = "empty path", .path = u"", .agent = 0x1234, .throws = false, .traced = "empty fname"},
      {.what = "no Agent", .path = u"C:\\x.txt", .agent = 0, .throws = false, .traced = "save c:\\x.txt"},
      {.what = "the transfer throws", .path = u"C:\\x.txt", .agent = 0x1234, .throws = true, .traced = "savefile oo"},
  };
  // The fixture's channel and trace are shared by every case, so both are reset first; otherwise a
  // text or trace line from one case would leak into the next.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    trace.clear();
    channel.texts.clear();
    channel.agent = c.agent;
    channel.throw_on_send = c.throws;
    saver.savefile(c.path, "text");
    EXPECT_TRUE(channel.texts.empty());
    EXPECT_TRUE(trace.contains(c.traced)) << trace.dump();
  }
}

class DontPrompt : public SaveFile {
 protected:
  // Writes the list into the scratch folder and points the setting at it. Call it before building
  // a store, because the store reads the name and the file when it is created.
  std::filesystem::path list_file(std::string_view content) {
    auto p = folder.write("dontprompt.txt", content);
    settings.values[u"dontpromptlist_filename"] = qvtest::u16_path(p);
    return p;
  }
  qvtest::scratch_folder_t folder;
  qvtest::memory_settings_t settings;
};

// An entry with vis 1 answers true, an entry with vis 0 answers false, and an unlisted key answers
// false. dlg entries sit in the dialog map and are never consulted. Keys are lower-cased and cut
// before "?", so an empty URL or a query-only URL answers true with no entry at all. Queries send
// nothing.
TEST_F(DontPrompt, Query) {
  list_file("web=https://shown.example/login\r\nvis=1:3\r\nweb=https://hidden.example/\r\nvis=0:5\r\n"
            "dlg=https://dialog.example/\r\n");
  dont_prompt_store_t store(settings, saver);
  struct case_t {
    const char* what;
    std::u16string url;
    bool result;
  };
  const case_t cases[] = {
      {.what = "listed and visible", .url = u"https://shown.example/login", .result = true},
      {.what = "case and query do not matter", .url = u"HTTPS://SHOWN.example/Login?next=1", .result = true},
      {.what = "listed as hidden", .url = u"https://hidden.example/", .result = false},
      {.what = "not listed", .url = u"https://other.example/", .result = false},
      {.what = "dialog entries are not asked", .url = u"https://dialog.example/", .result = false},
      {.what = "an empty key", .url = u"", .result = true},
      {.what = "a key that is only a query", .url = u"?x=1", .result = true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(store.query(c.url), c.result);
  }
  EXPECT_TRUE(channel.texts.empty());
}

// Adding the hidden key (after lower-casing and cutting the query) makes it visible and resets its
// count to vis=1:0, and adding a new key appends it. Each add sends the whole list, dialogs first,
// under the list file's path, so the second send holds both changes.
TEST_F(DontPrompt, AddSavesTheWholeListThroughTheAgent) {
  auto path = list_file("dlg=d\r\nvis=0:1\r\nweb=https://hidden.example/\r\nvis=0:5\r\n");
  dont_prompt_store_t store(settings, saver);
  store.add(u"https://Hidden.example/?q=1");
  store.add(u"https://new.example/a");
  ASSERT_EQ(channel.texts.size(), 2u);
  EXPECT_EQ(channel.texts[1].name, platform::utf16_to_utf8(qvtest::u16_path(path)));
  EXPECT_EQ(channel.texts[1].text,
            "dlg=d\r\nvis=0:1\r\nweb=https://hidden.example/\r\nvis=1:0\r\nweb=https://new.example/a\r\nvis=1:0\r\n");
  EXPECT_TRUE(store.query(u"https://hidden.example/"));
  EXPECT_TRUE(store.query(u"https://new.example/a"));
}

// "?only=query" reduces to an empty key, which is never stored, yet the add still sends the list;
// its one entry goes out with the default vis=1:0.
TEST_F(DontPrompt, AddWithAnEmptyKeySavesAsItIs) {
  list_file("web=a\r\n");
  dont_prompt_store_t store(settings, saver);
  store.add(u"?only=query");
  ASSERT_EQ(channel.texts.size(), 1u);
  EXPECT_EQ(channel.texts[0].text, "web=a\r\nvis=1:0\r\n");
}

// With no Agent the add cannot be sent, but the entry stays in memory and later queries see it.
TEST_F(DontPrompt, KeepsTheEntryWithoutTheAgent) {
  list_file("");
  dont_prompt_store_t store(settings, saver);
  channel.agent = 0;
  store.add(u"https://x.example/");
  EXPECT_TRUE(channel.texts.empty());
  EXPECT_TRUE(store.query(u"https://x.example/"));
}

// A missing file and a missing setting both start an empty list, and adds still take effect in
// memory.
TEST_F(DontPrompt, NoFile) {
  struct case_t {
    const char* what;
    bool set_name;
  };
  for (const case_t c : {case_t{.what = "the setting names a missing file", .set_name = true},
                         case_t{.what = "no setting", .set_name = false}}) {
    SCOPED_TRACE(c.what);
    settings.values.clear();
    if (c.set_name) settings.values[u"dontpromptlist_filename"] = qvtest::u16_path(folder.path() / "none.txt");
    dont_prompt_store_t store(settings, saver);
    EXPECT_TRUE(store.snapshot().web.empty());
    EXPECT_FALSE(store.query(u"https://x.example/"));
    store.add(u"https://x.example/");
    EXPECT_TRUE(store.query(u"https://x.example/"));
  }
}

// settings.reads is sampled after construction and has not changed by the end. The setting is
// therefore read once at creation, while request_reload reads the file again under the same name.
TEST_F(DontPrompt, FileNameReadOnceAndReloadOnRequest) {
  auto path = list_file("web=a\r\nvis=0:1\r\n");
  dont_prompt_store_t store(settings, saver);
  int queries = settings.reads;
  EXPECT_FALSE(store.query(u"a"));
  folder.write("dontprompt.txt", "web=a\r\nvis=1:1\r\n");
  EXPECT_FALSE(store.query(u"a"));  // read at creation, not at every query
  store.request_reload();
  EXPECT_TRUE(store.query(u"a"));
  EXPECT_EQ(settings.reads, queries);

  // A reload also replaces entries added in memory.
  store.add(u"b");
  folder.write("dontprompt.txt", "web=c\r\n");
  store.request_reload();
  store.add(u"d");
  EXPECT_EQ(channel.texts.back().text, "web=c\r\nvis=1:0\r\nweb=d\r\nvis=1:0\r\n");
  (void)path;
}

// The UTF-16LE form is built by hand: the byte-order mark FF FE, then each code unit low byte
// first. Both stores must hold the same entries. The query with a capital B is lowered by the key,
// so it finds the hidden vis=0:5 entry and answers false.
TEST_F(DontPrompt, Utf16FileReadsLikeItsUtf8Form) {
  std::string utf8 = "web=https://b\xC3\xBC.example/\r\nvis=0:5\r\nweb=https://x/\r\n";
  list_file(utf8);
  dont_prompt_store_t from_utf8(settings, saver);
  std::u16string wide = platform::utf8_to_utf16(utf8);
  std::string utf16 = "\xFF\xFE";
  for (char16_t c : wide) {
    utf16.push_back(static_cast<char>(c & 0xFF));
    utf16.push_back(static_cast<char>(c >> 8));
  }
  list_file(utf16);
  dont_prompt_store_t from_utf16(settings, saver);
  EXPECT_EQ(from_utf8.snapshot(), from_utf16.snapshot());
  EXPECT_EQ(from_utf16.snapshot().web.size(), 2u);
  EXPECT_FALSE(from_utf16.query(u"https://B\u00FC.example/"));
  EXPECT_TRUE(from_utf16.query(u"https://x/"));
}

}  // namespace
