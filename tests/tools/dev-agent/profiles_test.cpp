// The development Agent's profiles file and the JSON it logs of a block.
#include <gtest/gtest.h>

#include <string>

#include "agent/storage/message_codec.h"
#include "dev-agent/block_json.h"
#include "dev-agent/profiles.h"

namespace {

using dev_agent::parse_profiles;

TEST(DevAgentProfiles, ProfilesAndItemsAreReadInOrder) {
  std::string error;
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
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string error;
    EXPECT_FALSE(parse_profiles(c.text, error));
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
  }
}

TEST(DevAgentProfiles, ItemsBeforeAnyProfileOpenOneWithoutAName) {
  std::string error;
  const auto profiles = parse_profiles("user|User|bob\n", error);
  ASSERT_TRUE(profiles) << error;
  ASSERT_EQ(profiles->size(), 1u);
  EXPECT_EQ((*profiles)[0].items.size(), 1u);
}

std::vector<std::uint8_t> serialized(const ffactions::CInMemStorage& st) {
  ffactions::CInMemStorage::block_t block;
  const std::size_t n = st.serialize(block);
  return {block.bytes().begin(), block.bytes().begin() + static_cast<std::ptrdiff_t>(n)};
}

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
  EXPECT_EQ(fillin_json["decoded"]["requestID"], 0x23b69d);
  EXPECT_EQ(fillin_json["decoded"]["manifestfilename"], "bank.test.xml");
  EXPECT_EQ(fillin_json["decoded"]["profileindex"], -1);
  EXPECT_FALSE(fillin_json["decoded"].contains("operation")) << "code 1 carries no operation";

  ffactions::CInMemStorage announce;
  ffactions::encode(ffactions::reply_window_t{0x20020}, announce);
  const auto bytes = serialized(announce);
  const auto announce_json = dev_agent::block_json(ffactions::block_reply_window, bytes);
  EXPECT_EQ(announce_json["decoded"]["replytowindow"], 0x20020);
  EXPECT_EQ(announce_json["length"], bytes.size());
  EXPECT_EQ(announce_json["hex"].get<std::string>().size(), 2 * bytes.size());
}

TEST(DevAgentBlockJson, BytesThatAreNoStorageAreShownWithWhyNotDecoded) {
  const std::vector<std::uint8_t> junk{1, 2, 3, 4, 5};
  const auto j = dev_agent::block_json(ffactions::block_reply_window, junk);
  EXPECT_EQ(j["hex"], "0102030405");
  EXPECT_TRUE(j.contains("parse_error"));
  EXPECT_FALSE(j.contains("decoded"));
}

}  // namespace
