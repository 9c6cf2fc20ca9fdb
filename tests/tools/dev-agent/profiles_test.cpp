// The development Agent's profiles file and the JSON it logs of a block.
#include <gtest/gtest.h>

#include <string>

#include "agent/storage/message_codec.h"
#include "dev-agent/block_json.h"
#include "dev-agent/profiles.h"
#include "manifest/model.h"

namespace {

using dev_agent::parse_profiles;

// Checks that parse_profiles skips lines starting with '#' and blank lines, accepts CRLF endings,
// trims spaces around an item line, and splits an item at its first two '|' only. A bare "profile"
// keyword opens a profile with an empty name, and an item may have an empty display name.
TEST(DevAgentProfiles, ProfilesAndItemsAreReadInOrder) {
  std::string error;
  // parse_profiles returns something testable as true with a vector of profiles on success; on
  // failure it tests false and writes a message into error.
  const auto profiles = parse_profiles(
      "# test data\n"
      "profile Work account\r\n"
      "username|User name|alice\n"
      "  password|Password|pa|ss  \n"
      "\n"
      "profile\n"
      "pin||1234\n",
      error);
  ASSERT_TRUE(profiles) << error;
  ASSERT_EQ(profiles->size(), 2u);
  EXPECT_EQ((*profiles)[0].name, "Work account");
  ASSERT_EQ((*profiles)[0].items.size(), 2u);
  EXPECT_EQ((*profiles)[0].items[0].dbname, "username");
  EXPECT_EQ((*profiles)[0].items[0].displayname, "User name");
  EXPECT_EQ((*profiles)[0].items[0].value, "alice");
  EXPECT_EQ((*profiles)[0].items[1].value, "pa|ss") << "a value may hold the separator";
  EXPECT_EQ((*profiles)[1].name, "");
  ASSERT_EQ((*profiles)[1].items.size(), 1u);
  EXPECT_EQ((*profiles)[1].items[0].displayname, "");
}

TEST(DevAgentProfiles, MalformedLinesAreRefusedWithTheirNumber) {
  const struct {
    const char* what;
    const char* text;
    const char* error;
  } cases[] = {
      {.what = "one separator only", .text = "profile a\nuser|alice\n", .error = "line 2"},
      {.what = "a word that is not a keyword", .text = "profiles a\n", .error = "line 1"},
      {.what = "a manifest before any profile", .text = "manifest bank.xml\nprofile a\n", .error = "line 1"},
      {.what = "two manifests in one profile", .text = "profile a\nmanifest x.xml\nmanifest y.xml\n", .error = "line 3"},
      {.what = "a manifest without a name", .text = "profile a\nmanifest  \n", .error = "line 2"},
  };
  // SCOPED_TRACE tags any failure inside this iteration with the case's description, so the
  // failing row can be told apart.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string error;
    EXPECT_FALSE(parse_profiles(c.text, error));
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
  }
}

// Items before any "profile" line open an unnamed profile of their own.
TEST(DevAgentProfiles, ItemsBeforeAnyProfileOpenOneWithoutAName) {
  std::string error;
  const auto profiles = parse_profiles("user|User|bob\n", error);
  ASSERT_TRUE(profiles) << error;
  ASSERT_EQ(profiles->size(), 1u);
  EXPECT_EQ((*profiles)[0].items.size(), 1u);
}

// The text after "manifest " is stored as is, including a foreign prefix with its '|' and
// backslashes. It is not split the way item lines are.
TEST(DevAgentProfiles, AManifestLineTiesItsProfile) {
  std::string error;
  const auto profiles = parse_profiles(
      "profile Bank\n"
      "manifest alien|Z:\\m\\alien\\bank.xml\n"
      "username|User|alice\n"
      "profile Any\n"
      "username|User|bob\n",
      error);
  ASSERT_TRUE(profiles) << error;
  ASSERT_EQ(profiles->size(), 2u);
  EXPECT_EQ((*profiles)[0].manifest, "alien|Z:\\m\\alien\\bank.xml");
  EXPECT_EQ((*profiles)[0].items.size(), 1u) << "the manifest line is no item";
  EXPECT_EQ((*profiles)[1].manifest, "");
}

// serves_manifest: an empty tie serves every request. A full path matches without regard to case.
// A tie that is a bare file name matches the requested path's last component after '\\' or '/',
// but never a mere suffix of it. A "prefix|" before the requested path is ignored when comparing.
TEST(DevAgentProfiles, AProfileServesTheManifestItIsTiedTo) {
  const struct {
    const char* what;
    const char* tied;
    const char* requested;
    bool serves;
  } cases[] = {
      {.what = "untied serves all", .tied = "", .requested = "Z:\\m\\bank.xml", .serves = true},
      {.what = "the same full name", .tied = "Z:\\m\\bank.xml", .requested = "Z:\\m\\bank.xml", .serves = true},
      {.what = "full name, other case", .tied = "z:\\M\\Bank.XML", .requested = "Z:\\m\\bank.xml", .serves = true},
      {.what = "file name only", .tied = "bank.xml", .requested = "Z:\\m\\bank.xml", .serves = true},
      {.what = "file name of a foreign manifest", .tied = "bank.xml", .requested = "alien|Z:\\m\\alien\\bank.xml", .serves = true},
      {.what = "file name with forward slashes", .tied = "bank.xml", .requested = "/m/bank.xml", .serves = true},
      {.what = "another file", .tied = "bank.xml", .requested = "Z:\\m\\shop.xml", .serves = false},
      {.what = "a file name is no suffix match", .tied = "ank.xml", .requested = "Z:\\m\\bank.xml", .serves = false},
      {.what = "another folder", .tied = "Z:\\other\\bank.xml", .requested = "Z:\\m\\bank.xml", .serves = false},
      {.what = "full name of the foreign file without the prefix", .tied = "Z:\\m\\alien\\bank.xml",
       .requested = "alien|Z:\\m\\alien\\bank.xml", .serves = true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(dev_agent::serves_manifest(c.tied, c.requested), c.serves);
  }
}

// choose_profile counts the index among the profiles that serve the manifest. Tied profiles come
// first in file order, then the untied ones. For bank.xml the list is [bank one, bank two, any],
// so -1 and 0 give bank one, 2 gives any, and 3 gives nullptr. For shop.xml it is [shop one, any].
TEST(DevAgentProfiles, TheIndexChoosesAmongTheProfilesOfTheManifest) {
  std::string error;
  const auto profiles = parse_profiles(
      "profile shop one\nmanifest shop.xml\na|A|1\n"
      "profile bank one\nmanifest bank.xml\na|A|2\n"
      "profile any\na|A|3\n"
      "profile bank two\nmanifest bank.xml\na|A|4\n",
      error);
  ASSERT_TRUE(profiles) << error;
  const struct {
    const char* what;
    const char* manifest;
    int index;
    const char* chosen;  // nullptr: none
  } cases[] = {
      {.what = "-1 takes the first that serves", .manifest = "Z:\\m\\bank.xml", .index = -1, .chosen = "bank one"},
      {.what = "0 is the first as well", .manifest = "Z:\\m\\bank.xml", .index = 0, .chosen = "bank one"},
      {.what = "the tied profiles come before an untied one", .manifest = "Z:\\m\\bank.xml", .index = 1,
       .chosen = "bank two"},
      {.what = "the untied one after them", .manifest = "Z:\\m\\bank.xml", .index = 2, .chosen = "any"},
      {.what = "beyond the profiles of the manifest", .manifest = "Z:\\m\\bank.xml", .index = 3, .chosen = nullptr},
      {.what = "below -1", .manifest = "Z:\\m\\bank.xml", .index = -2, .chosen = nullptr},
      {.what = "another manifest skips the bank's", .manifest = "shop.xml", .index = 1, .chosen = "any"},
      {.what = "and its own comes first", .manifest = "shop.xml", .index = -1, .chosen = "shop one"},
      {.what = "a manifest nobody is tied to gets the untied one", .manifest = "x.xml", .index = -1, .chosen = "any"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const dev_agent::profile_t* p = dev_agent::choose_profile(*profiles, c.manifest, c.index);
    if (!c.chosen) {
      // The streamed message is only built when the expectation fails, that is, when p is not
      // null, so p->name is read only in that case.
      EXPECT_EQ(p, nullptr) << p->name;
      continue;
    }
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->name, c.chosen);
  }
  // An empty profile list yields nullptr whatever the manifest or index.
  EXPECT_EQ(dev_agent::choose_profile({}, "bank.xml", -1), nullptr) << "no profiles at all";
}

// Builds a manifest field with just the four members the trained-manifest mapping looks at.
manifests::field make_field(std::int32_t type, const char* dbname, bool useit, bool password) {
  manifests::field f;
  f.type = type;
  f.dbname = dbname;
  f.useit = useit;
  f.password = password;
  return f;
}

// A trained manifest names its fields with generated dbnames; the copy of the profile must
// carry those names, or the component finds nothing to fill.
TEST(DevAgentProfiles, ATrainedManifestGetsTheProfileUnderItsFieldNames) {
  // The aggregate order is name, manifest, then items; each item is dbname, display name, value.
  const dev_agent::profile_t source{"Work", "", {{"username", "User", "alice"}, {"password", "Pass", "s3cret"},
                                                 {"pin", "PIN", "1234"}}};
  manifests::manifest m;
  manifests::form search;  // no password: passed over
  search.fields.push_back(make_field(manifests::ft_edit, "{SEARCH}", true, false));
  manifests::form logon;
  // The unused edit and the button are passed over. The first used plain edit receives the
  // "username" item and the used password edit receives the "password" item, both under the
  // field's generated dbname.
  logon.fields.push_back(make_field(manifests::ft_edit, "{UNUSED}", false, false));
  logon.fields.push_back(make_field(manifests::ft_button, "{GO}", true, false));
  logon.fields.push_back(make_field(manifests::ft_edit, "{USER}", true, false));
  logon.fields.push_back(make_field(manifests::ft_edit, "{PASS}", true, true));
  m.forms = {search, logon};

  std::string problem;
  // The copy is tied to the path given here, not to anything in the source profile.
  const auto copy = dev_agent::profile_for_trained_manifest(source, m, "Z:\\m\\trained-1.xml", problem);
  ASSERT_TRUE(copy) << problem;
  EXPECT_EQ(copy->name, "Work");
  EXPECT_EQ(copy->manifest, "Z:\\m\\trained-1.xml");
  ASSERT_EQ(copy->items.size(), 3u);
  EXPECT_EQ(copy->items[0].dbname, "{USER}");
  EXPECT_EQ(copy->items[0].value, "alice");
  EXPECT_EQ(copy->items[1].dbname, "{PASS}");
  EXPECT_EQ(copy->items[1].value, "s3cret");
  EXPECT_EQ(copy->items[2].dbname, "pin") << "other items stay as they are";
  EXPECT_EQ(source.items[0].dbname, "username") << "the source profile is left alone";

  // A manifest whose forms have no password field is refused, and the reason mentions "password".
  manifests::manifest no_password;
  no_password.forms = {search};
  EXPECT_FALSE(dev_agent::profile_for_trained_manifest(source, no_password, "x.xml", problem));
  EXPECT_NE(problem.find("password"), std::string::npos) << problem;
}

// serialize fills a fixed block and returns the used length n; only those first n bytes are what
// block_json receives.
std::vector<std::uint8_t> serialized(const ffactions::CInMemStorage& st) {
  ffactions::CInMemStorage::block_t block;
  const std::size_t n = st.serialize(block);
  return {block.bytes().begin(), block.bytes().begin() + static_cast<std::ptrdiff_t>(n)};
}

// block_json chooses the decoder by the block code passed in. Code 1 is read as a fill-in request
// and the reply-window code as a window handle. Each result also carries the raw length and a hex
// dump.
TEST(DevAgentBlockJson, BlocksAreDecodedByTheirCode) {
  ffactions::CInMemStorage fillin;
  ffactions::agent_request_t request;
  request.request_id = 0x23b69d;
  request.target_window = 0x10010;
  request.active_window = 0x10010;
  request.manifest_name = u"bank.test.xml";
  request.current_form = 1;
  ffactions::encode_fillin_request(request, fillin);
  const auto fillin_json = dev_agent::block_json(ffactions::block_fillin_request, serialized(fillin));
  // The request fields reappear under their wire names, so 0x23b69d comes back as requestID.
  EXPECT_EQ(fillin_json["decoded"]["requestID"], 0x23b69d);
  EXPECT_EQ(fillin_json["decoded"]["manifestfilename"], "bank.test.xml");
  // The request here never sets a profile index, and the decoded block shows -1.
  EXPECT_EQ(fillin_json["decoded"]["profileindex"], -1);
  EXPECT_FALSE(fillin_json["decoded"].contains("operation")) << "code 1 carries no operation";

  ffactions::CInMemStorage announce;
  ffactions::encode(ffactions::reply_window_t{0x20020}, announce);
  const auto bytes = serialized(announce);
  const auto announce_json = dev_agent::block_json(ffactions::block_reply_window, bytes);
  EXPECT_EQ(announce_json["decoded"]["replytowindow"], 0x20020);
  EXPECT_EQ(announce_json["length"], bytes.size());
  // The hex text has two characters per byte, so 5 bytes would give 10 characters.
  EXPECT_EQ(announce_json["hex"].get<std::string>().size(), 2 * bytes.size());
}

// Bytes that do not parse as a storage still get their hex dump, plus a parse_error entry in place
// of the decoded object.
TEST(DevAgentBlockJson, BytesThatAreNoStorageAreShownWithWhyNotDecoded) {
  const std::vector<std::uint8_t> junk{1, 2, 3, 4, 5};
  const auto j = dev_agent::block_json(ffactions::block_reply_window, junk);
  // Each byte appears as two digits with no separators, in order.
  EXPECT_EQ(j["hex"], "0102030405");
  EXPECT_TRUE(j.contains("parse_error"));
  EXPECT_FALSE(j.contains("decoded"));
}

}  // namespace
