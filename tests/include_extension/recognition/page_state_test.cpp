// The option word of a candidate and its text, and the ranking of matched candidates.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "include_extension/recognition/page_state.h"
#include "recognition_fixture.h"

namespace qvext::recognition {
namespace {

// One row: a candidate record and the 16-bit word option_word must build from it.
struct word_case_t {
  const char* what;
  candidate_t candidate;
  std::uint16_t word;
};

// Against the fresh 0x0600: alien turns 0x0400 into 0x0800, manual turns 0x0200 into 0x0100;
// url_match 3, 4, 5, 6 add 0x48, 0x44, 0x42, 0x41 and url_match 1 adds nothing; caption adds 0x20,
// pchange 0x10, process kind 3 0x80, cf_content 0x2000. cf_most_fields adds 0x1000 with url_match
// 4, a caption or kind 3, not with url_match 1 alone or kind 2: url_match 6, kind 3 and most
// fields give 0x0600+0x41+0x80+0x1000 = 0x16C1.
const word_case_t kWordCases[] = {
    {.what = "a fresh candidate: own manifest, automatic", .candidate = {}, .word = 0x0600},
    {.what = "foreign manifest", .candidate = {.flags = cf_alien}, .word = 0x0A00},
    {.what = "manual", .candidate = {.flags = cf_manual}, .word = 0x0500},
    {.what = "password change", .candidate = {.flags = cf_pchange}, .word = 0x0610},
    {.what = "caption", .candidate = {.caption = 1}, .word = 0x0620},
    {.what = "exact address", .candidate = {.url_match = 3}, .word = 0x0648},
    {.what = "host and path", .candidate = {.url_match = 4}, .word = 0x0644},
    {.what = "domain and path", .candidate = {.url_match = 5}, .word = 0x0642},
    {.what = "domain", .candidate = {.url_match = 6}, .word = 0x0641},
    {.what = "no address check carries no address bit", .candidate = {.url_match = 1}, .word = 0x0600},
    {.what = "process kind 3", .candidate = {.process_kind = 3}, .word = 0x0680},
    {.what = "fields on the page", .candidate = {.flags = cf_content}, .word = 0x2600},
    {.what = "most fields with a matching address", .candidate = {.url_match = 4, .flags = cf_content | cf_most_fields},
     .word = 0x3644},
    {.what = "most fields without an address check does not count",
     .candidate = {.url_match = 1, .flags = cf_content | cf_most_fields}, .word = 0x2600},
    {.what = "most fields without an address check but with a caption",
     .candidate = {.caption = 1, .url_match = 1, .flags = cf_content | cf_most_fields}, .word = 0x3620},
    {.what = "most fields with process kind 2 does not count",
     .candidate = {.url_match = 6, .process_kind = 2, .flags = cf_most_fields}, .word = 0x0641},
    {.what = "most fields with process kind 3", .candidate = {.url_match = 6, .process_kind = 3, .flags = cf_most_fields},
     .word = 0x16C1},
};

TEST(OptionWord, FromTheCandidateRecord) {
  for (const word_case_t& c : kWordCases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(option_word(c.candidate), c.word);
  }
}

// option_text joins the names of the set bits with '|', then appends "bits are left" and the
// leftover bits in hex when some match no name; zero prints "0".
struct text_case_t {
  const char* what;
  std::uint16_t word;
  const char* text;
};

// From the rows: 0x0040 alone names nothing and needs one of 0x08, 0x04, 0x02 or 0x01 beside it,
// and bits spent on one address name are not reused, so 0x0043 gives urlDU with 1 left rather than
// a second name.
const text_case_t kTextCases[] = {
    {.what = "foreign, automatic, host and path", .word = 0x0A44, .text = "zemmani|automa|urlSDU"},
    {.what = "every single name in order", .word = 0x3FB0,
     .text = "zekmani|zemmani|automa|manual|pchange|caption|process|content|moreflds"},
    {.what = "exact address", .word = 0x2648, .text = "zekmani|automa|urlExact|content"},
    {.what = "domain and path", .word = 0x0642, .text = "zekmani|automa|urlDU"},
    {.what = "domain", .word = 0x0641, .text = "zekmani|automa|urlD"},
    {.what = "a lone 0x40 is no name", .word = 0x0440, .text = "zekmani bits are left 40"},
    {.what = "bits no name covers", .word = 0x4401, .text = "zekmani bits are left 4001"},
    {.what = "a bit taken by one address name is not used again", .word = 0x0043, .text = "urlDU bits are left 1"},
    {.what = "zero", .word = 0, .text = "0"},
};

TEST(OptionWord, Text) {
  for (const text_case_t& c : kTextCases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(option_text(c.word), c.text);
  }
}

// Four manifests of the ranking's cases: names that sort by bytes, a name that is a prefix of
// another, two forms of one manifest under one name, and another manifest under that name.
page_state_t ranking_state() {
  using fixture::login_form;
  using fixture::manifest_of;
  page_state_t s;
  s.manifests.push_back(manifest_of({login_form("", "beta"), login_form("", "Beta")}, "a.xml"));
  // The form numbers run 1 then 0, so the index in forms and the form number disagree; the ranking
  // test shows the number, not the index, decides.
  s.manifests.push_back(manifest_of({login_form("", "same", 1), login_form("", "same", 0)}, "b.xml"));
  s.manifests.push_back(manifest_of({login_form("", "same", 0), login_form("", "sam")}, "c.xml"));
  s.manifests.push_back(manifest_of({login_form("", "\xc3\xa9t\xc3\xa9"), login_form("", "zz")}, "d.xml"));
  return s;
}

// Every candidate but domain carries 0x2644 (cf_content plus url_match 4, no most fields), so
// among them order falls to the form name compared byte by byte, then the form number; domain, at
// 0x2641, ranks below all.
TEST(Ranking, OrdersByWordThenNameThenForm) {
  page_state_t s = ranking_state();
  const candidate_t host_and_path{.manifest = 0, .form = 0, .url_match = 4, .flags = cf_content};
  const candidate_t domain{.manifest = 0, .form = 1, .url_match = 6, .flags = cf_content};
  const candidate_t beta_upper{.manifest = 0, .form = 1, .url_match = 4, .flags = cf_content};
  const candidate_t same_form1{.manifest = 1, .form = 0, .url_match = 4, .flags = cf_content};
  const candidate_t same_form0{.manifest = 1, .form = 1, .url_match = 4, .flags = cf_content};
  const candidate_t other_same{.manifest = 2, .form = 0, .url_match = 4, .flags = cf_content};
  const candidate_t sam{.manifest = 2, .form = 1, .url_match = 4, .flags = cf_content};
  const candidate_t accented{.manifest = 3, .form = 0, .url_match = 4, .flags = cf_content};
  // ranks_before_t keeps the state so it can look up each candidate's form name and number.
  ranks_before_t before(s);

  struct order_case_t {
    const char* what;
    candidate_t first, second;
  };
  const order_case_t kOrder[] = {
      {.what = "the higher word first", .first = host_and_path, .second = domain},
      {.what = "capitals sort before small letters", .first = beta_upper, .second = host_and_path},
      {.what = "a prefix sorts first", .first = sam, .second = same_form1},
      {.what = "bytes above 0x7f sort after ASCII", .first = same_form1, .second = accented},
      {.what = "within a manifest the lower form number first", .first = same_form0, .second = same_form1},
  };
  for (const order_case_t& c : kOrder) {
    SCOPED_TRACE(c.what);
    EXPECT_TRUE(before(c.first, c.second));
    EXPECT_FALSE(before(c.second, c.first));
  }
  EXPECT_FALSE(before(other_same, other_same)) << "irreflexive";

  // The order is strict and transitive over every mix of these, so std::sort may rely on it.
  std::vector<candidate_t> all{host_and_path, domain, beta_upper, same_form1, same_form0, other_same, sam, accented};
  // Transitivity is checked over every ordered triple of the eight candidates, 512 in all.
  for (const auto& a : all)
    for (const auto& b : all)
      for (const auto& c : all)
        if (before(a, b) && before(b, c)) {
          EXPECT_TRUE(before(a, c));
        }
  // A fixed seed makes the twenty shuffles the same on every run; each one must sort back to the
  // first sorted order.
  std::mt19937 shuffle_seed(7);
  std::vector<candidate_t> expected = all;
  std::sort(expected.begin(), expected.end(), before);
  for (int round = 0; round < 20; ++round) {
    std::shuffle(all.begin(), all.end(), shuffle_seed);
    std::sort(all.begin(), all.end(), before);
    EXPECT_EQ(all, expected);
  }
  // "Beta" is the smallest name byte-wise, since 'B' sorts before any lower-case letter, and
  // domain has the lowest word.
  EXPECT_EQ(expected.front(), beta_upper);
  EXPECT_EQ(expected.back(), domain);
}

// reset clears manifests, candidates and winners and zeroes the summary, but sets state_flags to
// 1, not 0.
TEST(PageState, ResetStartsARecognitionAfresh) {
  page_state_t s = ranking_state();
  s.candidates.push_back({});
  s.recognized.push_back({});
  s.state_flags = 0x80;
  s.summary.flags = sf_filled | sf_password;
  s.summary.passwords = 2;
  s.summary.controls = 3;
  s.reset();
  EXPECT_TRUE(s.manifests.empty());
  EXPECT_TRUE(s.candidates.empty());
  EXPECT_TRUE(s.recognized.empty());
  EXPECT_EQ(s.state_flags, 1);
  EXPECT_EQ(s.summary.flags, 0);
  EXPECT_EQ(s.summary.passwords, 0u);
  EXPECT_EQ(s.summary.controls, 0u);
}

}  // namespace
}  // namespace qvext::recognition
