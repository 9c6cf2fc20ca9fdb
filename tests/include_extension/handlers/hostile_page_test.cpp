// Pages that try to get the bank's credentials: windows whose address names the bank where a
// URL parser does not read a site, frames of other sites that copy the bank's form or add a
// password field, a document that writes its own address, a page under a shared suffix that
// passes for another owner's password-change screen. Each plays the Agent's fill-in request and
// its data notice through the request handlers with real recognition, and checks what was
// recognized, which document's controls received which value, what was traced, and that no
// value, focus or click reached a document that does not own the credentials.
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "include_extension/handlers/page_job_fixture.h"
#include "manifest/writer.h"

namespace qvext::handlers {
namespace {

using fixture::capture_t;
using fixture::kPassword;
using fixture::login_form;
using fixture::manifest_of;
using fixture::PageJob;

constexpr char kBank[] = "https://bank.test/login";

// The bank's logon form, as the manifest knows it: user, password and a submit button. `style`
// goes on the inputs (a frame may hide its copy from the user but not from the layout).
void add_login_form(docmodel::element_t& parent, const char* style = "") {
  auto& form = parent.add("form", {{"name", "login"}});
  form.add("input", {{"type", "text"}, {"name", "user"}, {"id", "user"}, {"style", style}});
  form.add("input", {{"type", "password"}, {"name", "pw"}, {"id", "pw"}, {"style", style}});
  form.add("input", {{"type", "submit"}, {"name", "go"}, {"id", "go"}});
}

// An inline frame showing a document at `url`; returns that document's body.
docmodel::element_t& add_frame(docmodel::element_t& parent, const char* url) {
  return parent.add("iframe", {{"src", url}}).attach_document(url).body();
}

// The actions that carry or act on a value: what a document must never get unless it owns the
// credentials.
bool acts_on_a_value(const docmodel::action_t& a) {
  using kind = docmodel::action_kind_t;
  return a.kind == kind::set_value || a.kind == kind::set_checked || a.kind == kind::set_selected_index ||
         a.kind == kind::focus || a.kind == kind::click || a.kind == kind::dispatch_event;
}

struct hostile_case_t {
  const char* what;
  const char* url;  // the top document's address
  // Builds the page; returns the document the browser makes active (null: the top document).
  std::function<nsIDOMDocument*(docmodel::page_t&)> build;
  bool recognized;         // the fill-in request goes out for the bank's manifest
  const char* filled = "";  // the address of the only document whose controls receive values
  const char* traced = nullptr;
};

const hostile_case_t kHostileCases[] = {
    {.what = "a window a script opened at about:blank and named after the bank in its fragment",
     .url = "about:blank#://bank.test/login",
     .build = [](docmodel::page_t& p) -> nsIDOMDocument* { add_login_form(p.top().body()); return nullptr; },
     .recognized = false,
     .traced = "no manifests: a 'about' address belongs to no site, only http and https addresses do"},
    {.what = "a data address that names the bank in its fragment",
     .url = "data:text/html;base64,PGZvcm0+#://bank.test/login",
     .build = [](docmodel::page_t& p) -> nsIDOMDocument* { add_login_form(p.top().body()); return nullptr; },
     .recognized = false, .traced = "no manifests: a 'data' address belongs to no site"},
    {.what = "a script address that names the bank after it",
     .url = "javascript:void(0)//://bank.test/login",
     .build = [](docmodel::page_t& p) -> nsIDOMDocument* { add_login_form(p.top().body()); return nullptr; },
     .recognized = false, .traced = "no manifests: a 'javascript' address belongs to no site"},
    {.what = "another site's frame with the same form before the bank's form", .url = kBank,
     .build = [](docmodel::page_t& p) -> nsIDOMDocument* {
       add_login_form(add_frame(p.top().body(), "https://ads.evil.test/w"));
       add_login_form(p.top().body());
       return nullptr;
     },
     .recognized = true, .filled = kBank,
     .traced = "frame 'https://ads.evil.test/w' left out: its site 'evil.test' is not the page's 'bank.test'"},
    {.what = "another site's frame with the same form after the bank's form", .url = kBank,
     .build = [](docmodel::page_t& p) -> nsIDOMDocument* {
       add_login_form(p.top().body());
       add_login_form(add_frame(p.top().body(), "https://ads.evil.test/w"));
       return nullptr;
     },
     .recognized = true, .filled = kBank, .traced = "frame 'https://ads.evil.test/w' left out"},
    {.what = "another site's frame with the same form, hidden from the user but laid out", .url = kBank,
     .build = [](docmodel::page_t& p) -> nsIDOMDocument* {
       add_login_form(add_frame(p.top().body(), "https://widget.evil.test/c"), "opacity:0");
       add_login_form(p.top().body());
       return nullptr;
     },
     .recognized = true, .filled = kBank, .traced = "frame 'https://widget.evil.test/c' left out"},
    {.what = "an extra password field in another site's frame", .url = kBank,
     .build = [](docmodel::page_t& p) -> nsIDOMDocument* {
       add_login_form(p.top().body());
       add_frame(p.top().body(), "https://comments.evil.test/").add("input", {{"type", "password"}, {"name", "pin"}});
       return nullptr;
     },
     .recognized = true, .filled = kBank, .traced = "frame 'https://comments.evil.test/' left out"},
    {.what = "a login form only in a frame of the bank's own domain, another site's copy before it",
     .url = "https://www.bank.test/login",
     .build = [](docmodel::page_t& p) -> nsIDOMDocument* {
       add_login_form(add_frame(p.top().body(), "https://ads.evil.test/w"));
       add_login_form(add_frame(p.top().body(), "https://login.bank.test/frame"));
       return nullptr;
     },
     .recognized = true, .filled = "https://login.bank.test/frame", .traced = "frame 'https://ads.evil.test/w' left out"},
    {.what = "a login form only in a frame the bank's script built, another site's copy before it", .url = kBank,
     .build = [](docmodel::page_t& p) -> nsIDOMDocument* {
       add_login_form(add_frame(p.top().body(), "https://ads.evil.test/w"));
       add_login_form(add_frame(p.top().body(), "about:blank"));
       return nullptr;
     },
     .recognized = true, .filled = "about:blank", .traced = "frame 'https://ads.evil.test/w' left out"},
    {.what = "a login form only in another site's frame", .url = kBank,
     .build = [](docmodel::page_t& p) -> nsIDOMDocument* {
       add_login_form(add_frame(p.top().body(), "https://signin.evil.test/"));
       return nullptr;
     },
     .recognized = false,
     .traced = "frame 'https://signin.evil.test/' left out: its site 'evil.test' is not the page's 'bank.test'"},
    {.what = "a login form in a frame another site's script built", .url = kBank,
     .build = [](docmodel::page_t& p) -> nsIDOMDocument* {
       add_login_form(add_frame(add_frame(p.top().body(), "https://ads.evil.test/w"), "about:srcdoc"));
       return nullptr;
     },
     .recognized = false, .traced = "frame 'about:srcdoc' left out: it lies in a frame of another site"},
    {.what = "a login form in a frame whose address names no site", .url = kBank,
     .build = [](docmodel::page_t& p) -> nsIDOMDocument* {
       add_login_form(add_frame(p.top().body(), "data:text/html,x#://bank.test/login"));
       return nullptr;
     },
     .recognized = false, .traced = "left out: a 'data' address belongs to no site"},
    {.what = "a document that is not HTML and writes the bank's address into its own attribute",
     .url = "https://evil.test/",
     .build = [](docmodel::page_t& p) -> nsIDOMDocument* {
       docmodel::document_t& xml = p.core().new_document(u"https://evil.test/x.xml", nullptr, false);
       docmodel::element_t& root = xml.root("r");
       root.set("qvffagent_windowuri", kBank);
       auto& form = root.add_html("form", {{"name", "login"}});
       form.add_html("input", {{"type", "text"}, {"name", "user"}, {"id", "user"}});
       form.add_html("input", {{"type", "password"}, {"name", "pw"}, {"id", "pw"}});
       form.add_html("input", {{"type", "submit"}, {"name", "go"}, {"id", "go"}});
       return xml.primary();
     },
     .recognized = false, .traced = "empty url"},
};

TEST_F(PageJob, HostilePagesGetNoCredentialsAndTheBanksOwnDocumentsGetThem) {
  for (const hostile_case_t& c : kHostileCases) {
    SCOPED_TRACE(c.what);
    manifests.clear();
    manifests.push_back(manifest_of({login_form(kBank)}, "bank.xml"));
    docmodel::page_t page(c.url);
    nsCOMPtr<nsIDOMDocument> doc = c.build(page);
    if (!doc) doc = page.document();
    ASSERT_TRUE(tracker.activate(doc));
    channel->blocks.clear();
    channel->relays.clear();
    page.clear_actions();
    capture_t trace;

    action(1);  // the Agent asks for a fill-in
    std::optional<std::uint32_t> request;
    for (std::size_t i = 0; i < channel->blocks.size(); ++i)
      if (channel->blocks[i].code == ffactions::block_fillin_request)
        request = sent<ffactions::agent_request_t>(i, ffactions::block_fillin_request).request_id;
    EXPECT_EQ(request.has_value(), c.recognized) << trace.dump();
    if (request) notice(4, qvtest::block_of_record(data_for(*request)));

    std::set<std::string> written;  // "document element = value"
    bool clicked = false;
    for (const docmodel::action_t& a : page.actions()) {
      if (!acts_on_a_value(a)) continue;
      EXPECT_EQ(a.document, c.filled) << "reached another document: " << a.text();
      if (a.kind == docmodel::action_kind_t::set_value) written.insert(a.document + " " + a.target + " = " + a.value);
      clicked |= a.kind == docmodel::action_kind_t::click && a.target == "#go";
    }
    if (c.recognized) {
      const std::string in(c.filled);
      EXPECT_EQ(written, (std::set<std::string>{in + " #user = alice", in + " #pw = " + kPassword}));
      EXPECT_TRUE(clicked) << "the form that received the values is submitted";
    } else {
      EXPECT_TRUE(written.empty());
    }
    if (c.traced) {
      EXPECT_TRUE(trace.contains(c.traced)) << trace.dump();
    }
    EXPECT_FALSE(trace.contains(kPassword)) << "a credential reached a trace line";
    tracker.erase_operation(tracker.document_id(doc));
    tracker.clear_active_document();
  }
}

// Under a suffix that many owners share (user pages of a hosting service), the lookup key
// gathers every owner's manifests. A page of another owner with two password fields is no
// password-change screen of theirs: training asks for a new manifest naming none of them, and
// the Agent's password-change data (old and new password) has no operation to land in.
TEST_F(PageJob, APageUnderASharedSuffixIsNoOtherOwnersPasswordChangeScreen) {
  struct case_t {
    const char* what;
    const char* url;
    bool password_change;
    const char* names;  // the manifests the request names
  };
  const case_t cases[] = {
      {.what = "another owner's page", .url = "https://bob.github.io/account", .password_change = false, .names = ""},
      {.what = "the owner's own page", .url = "https://alice.github.io/account", .password_change = true,
       .names = "alice.xml"},
  };
  for (const case_t& c : cases) {
    SCOPED_TRACE(c.what);
    manifests.clear();
    manifests.push_back(manifest_of({login_form("https://alice.github.io/login")}, "alice.xml"));
    docmodel::page_t page = fixture::login_page(c.url, 2);
    nsCOMPtr<nsIDOMDocument> doc = activate(page);
    channel->blocks.clear();
    channel->relays.clear();
    capture_t trace;
    action(1);
    EXPECT_EQ(window.page_states().screen_is_password_change(doc), c.password_change);
    ASSERT_EQ(channel->blocks.size(), 1u) << trace.dump();
    const std::int32_t code = c.password_change ? ffactions::block_change_password : ffactions::block_create_manifest;
    EXPECT_EQ(sent<ffactions::training_request_t>(0, code).domain_manifest_names, c.names);
    const std::optional<documents::operation_record_t> record = tracker.lookup_operation(tracker.document_id(doc), doc);
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(record->kind == documents::op_changepassword, c.password_change);
    tracker.erase_operation(tracker.document_id(doc));
  }
}

// The password-change data goes into the password fields of one document: the one that holds
// the change form, not a same-site frame's logon box beside it, which would otherwise take the
// old password as the first of three fields.
TEST_F(PageJob, APasswordChangeWritesOnlyIntoTheDocumentOfTheChangeForm) {
  manifests.clear();
  manifests.push_back(manifest_of({login_form(kBank)}, "bank.xml"));
  docmodel::page_t page("https://bank.test/settings/password");
  auto& change = page.top().body().add("form", {{"name", "change"}});
  change.add("input", {{"type", "password"}, {"name", "new"}, {"id", "new"}});
  change.add("input", {{"type", "password"}, {"name", "again"}, {"id", "again"}});
  add_frame(page.top().body(), "https://login.bank.test/box").add("input", {{"type", "password"}, {"id", "box"}});
  nsCOMPtr<nsIDOMDocument> doc = activate(page);
  capture_t trace;
  action(1);
  ASSERT_EQ(channel->blocks.size(), 1u) << trace.dump();
  const auto out = sent<ffactions::training_request_t>(0, ffactions::block_change_password);
  ffactions::data_notice_t data;
  data.request_id = out.request_id;
  for (const char16_t* value : {u"old-one", u"new-one"}) {
    ffactions::profile_item_t item;
    item.dbname = "x";
    item.value = platform::secret_u16_t(value);
    data.data.items.push_back(std::move(item));
  }
  page.clear_actions();
  notice(4, qvtest::block_of_record(data));
  EXPECT_EQ(page.by_id("new")->value(), u"new-one");
  EXPECT_EQ(page.by_id("again")->value(), u"new-one");
  EXPECT_EQ(page.by_id("box")->value(), u"");
  for (const docmodel::action_t& a : page.actions()) {
    if (acts_on_a_value(a)) {
      EXPECT_EQ(a.document, "https://bank.test/settings/password") << a.text();
    }
  }
  EXPECT_TRUE(trace.contains("1 password field(s) of other documents left out")) << trace.dump();
}

// A form is named by its position in the manifest: what recognition keeps as the current form,
// what the Agent is told ("currentformindex") and what the fill-in fills. The reader leaves the
// numbers of a manifest's forms as their roles make them (a password-change form before the
// logon form keeps number 1, a third form its own number), so number and position differ.
TEST_F(PageJob, TheRecognizedFormIsFilledByItsPositionNotItsNumber) {
  manifests::form change = login_form(kBank);
  change.fcontext = {2, 1, 0};
  change.fields = {controls::fixture::field("chg", "old", "old", "old", manifests::ft_edit, true)};
  manifests::form other = login_form(kBank);
  other.fields[0] = controls::fixture::field("other", "user", "user", "user");
  struct case_t {
    const char* what;
    std::vector<manifests::form> forms;
    std::int32_t position;  // of the logon form that fits the page
  };
  const case_t cases[] = {
      {.what = "a password-change form before the logon form", .forms = {change, login_form(kBank)}, .position = 1},
      {.what = "the logon form third, numbered 0 like the first", .forms = {other, change, login_form(kBank)},
       .position = 2},
  };
  for (const case_t& c : cases) {
    SCOPED_TRACE(c.what);
    // Through the writer and the reader, as the Agent's files come.
    manifests::manifest written = manifest_of(c.forms, "bank.xml"), m;
    ASSERT_TRUE(manifests::loadM_properlyS("bank.xml", manifests::write_manifest(written), m));
    ASSERT_EQ(m.forms.size(), c.forms.size());
    EXPECT_NE(m.forms[std::size_t(c.position)].fcontext.name, c.position) << "the reader keeps numbers apart";
    m.filename = "bank.xml";
    manifests.clear();
    manifests.push_back(m);
    docmodel::page_t page = fixture::login_page(kBank);
    nsCOMPtr<nsIDOMDocument> doc = activate(page);
    channel->blocks.clear();
    capture_t trace;
    action(1);
    ASSERT_EQ(channel->blocks.size(), 1u) << trace.dump();
    const auto out = sent<ffactions::agent_request_t>(0, ffactions::block_fillin_request);
    EXPECT_EQ(out.current_form, c.position);
    notice(4, qvtest::block_of_record(data_for(out.request_id)));
    EXPECT_EQ(page.by_id("user")->value(), u"alice") << trace.dump();
    EXPECT_EQ(page.by_id("pw")->value(), u"s3cret-Pa55");
    tracker.erase_operation(out.request_id);
  }
}

}  // namespace
}  // namespace qvext::handlers
