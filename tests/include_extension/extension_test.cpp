// CExtensionImpl on its own: the shared entry behaviour, Initialize against real windows, and
// the document flows on document-model pages with recording collaborators.
#include <gtest/gtest.h>

#include <stdexcept>

#include "docmodel/page.h"
#include "include_extension/documents/DocumentAddress.h"
#include "include_extension/documents/DocumentIds.h"
#include "include_extension/ExtensionImpl.h"
#include "tracecore/guard.h"
#include "include_extension/dom/Utils.h"
#include "agent/protocol/window_system_win32.h"
#include "include_extension/window_fakes.h"
#include "include_extension/windows/test_windows.h"
#include "tracecore/guard.h"
#include "tracecore/test_sink.h"
#include "tracecore/trace.h"
#include "xpcom/ns_string.h"
#include "xpcom/test_object.h"

namespace {

using qvtest::window_fakes_t;
using xpcom::ns_string_t;

// A rising tick source starting at 0x1000. It is shared by every test in the run, so successive
// calls always return different values.
std::uint32_t g_tick = 0x1000;
std::uint32_t next_tick() { return g_tick++; }
// zero_tick always answers 0, and stuck_tick always answers one fixed value. They test how
// document IDs are made when the tick gives no variety.
std::uint32_t zero_tick() { return 0; }
std::uint32_t stuck_tick() { return 0x2000; }
std::uintptr_t handle_of(HWND window) { return reinterpret_cast<std::uintptr_t>(window); }

class Extension : public ::testing::Test {
 protected:
  void SetUp() override {
    // Counts the document-model objects before the test, so a test can check that the component
    // let go of every object it took.
    live_before_ = docmodel::live_objects();
    ext = new CExtensionImpl(fakes.seams(ffagent_window::make_win32_window_system(), &next_tick));
  }
  void TearDown() override {
    // Releasing here before the check means every component made during the test must be gone by
    // now. This includes those from component_with, which are locals already destroyed, so a
    // leaked reference fails any test.
    ext = nullptr;
    EXPECT_EQ(CExtensionImpl::live_instances(), 0u);
  }
  // Sets the flag directly, so the document methods do their work without a real Agent window.
  void present() { ext->set_agent_present(true); }
  // Reads the ID the component wrote to the document under kDocIdAttribute. The tests treat 0 as
  // "no ID written".
  std::uint32_t id_of(docmodel::page_t& page) { return qvext::documents::read_id_mirror(page.document(), qvext::documents::kDocIdAttribute); }

  // A component over fakes of its own.
  static nsCOMPtr<CExtensionImpl> component_with(window_fakes_t& fakes, qvext::documents::tick_source_t ticks) {
    // A second component with its own fakes and tick source, so its calls leave ext's recordings
    // untouched.
    return new CExtensionImpl(fakes.seams(ffagent_window::make_win32_window_system(), ticks));
  }
  // The icon-display calls in order, such as "hide", "show 1" or "destroy".
  std::vector<std::string> icon_calls() const { return fakes.display->steps(); }

  window_fakes_t fakes;
  nsCOMPtr<CExtensionImpl> ext;
  // A reference-counted test object passed as the web browser; these tests only need it to be
  // non-null.
  nsCOMPtr<nsIDOMEventTarget> browser{new xpcom_test::counted_t};
  std::uint64_t live_before_ = 0;
};

// --- Entry behaviour ------------------------------------------------------------------------------

TEST_F(Extension, WithoutTheAgentDocumentMethodsOnlyTraceAndLeaveOutArgumentsAlone) {
  docmodel::page_t page("https://bank.test/login");
  nsCOMPtr<nsIDOMDocument> doc = page.document();
  tracecore::testing::capture_t trace;

  // With the flag clear, each document method returns NS_OK but does no work.
  EXPECT_EQ(ext->OnLoad(browser, doc, 0), NS_OK);
  EXPECT_EQ(ext->OnActivate(browser, doc, 0), NS_OK);
  EXPECT_EQ(ext->OnUnload(browser, doc, 0), NS_OK);
  EXPECT_EQ(ext->OnDeactivate(0), NS_OK);
  ns_string_t in(u"https://bank.test/?qvprofileid=7"), out(u"as the caller set it");
  PRInt32 found = 42;
  EXPECT_EQ(ext->OnProfileLink(doc, 0, in, out, &found), NS_OK);
  PRBool handled = 7;
  EXPECT_EQ(ext->OnWindowLoad(browser, doc, in, &handled), NS_OK);
  EXPECT_EQ(ext->OnWindowUnload(browser, doc, 0, &handled), NS_OK);
  PRBool has_controls = 5;
  EXPECT_EQ(ext->OnDOMNodeModified(doc, &has_controls), NS_OK);

  // Every out argument keeps the value the caller set, so a caller cannot tell a result from its
  // own initial value when the Agent is absent.
  EXPECT_EQ(out.view(), u"as the caller set it");
  EXPECT_EQ(found, 42);
  EXPECT_EQ(handled, 7);
  EXPECT_EQ(has_controls, 5);
  // One trace per call, eight in all: OnLoad, OnActivate, OnUnload, OnDeactivate, OnProfileLink,
  // OnWindowLoad, OnWindowUnload and OnDOMNodeModified.
  EXPECT_EQ(trace.count("Invalid QVAgent"), 8u);
  EXPECT_EQ(id_of(page), 0u);  // nothing was done to the document
  EXPECT_TRUE(icon_calls().empty());
  // No profile record was looked up by any of them.
  EXPECT_EQ(fakes.record_lookups, 0);

  // QuickLinkToProfileLink does not need the Agent.
  ns_string_t quick_link(u"chrome://qv/ql#id=2");
  // This call does look up a record, and the count of "Invalid QVAgent" traces stays at eight.
  EXPECT_EQ(ext->QuickLinkToProfileLink(quick_link, out), NS_OK);
  EXPECT_EQ(fakes.record_lookups, 1);
  EXPECT_EQ(trace.count("Invalid QVAgent"), 8u);
}

// Each method must return NS_OK and trace leaving its named scope, even with null arguments. Each
// row pairs a scope name, as the trace records it, with the call.
TEST_F(Extension, EachMethodRunsInItsTraceScope) {
  present();
  ns_string_t in, out;
  PRInt32 found = 0;
  PRBool flag = 0;
  struct row {
    const char* scope;
    std::function<nsresult()> call;
  };
  const row rows[] = {
      {"Mozilla::Uninitialize", [&] { return ext->Uninitialize(0); }},
      {"Mozilla::OnLoad", [&] { return ext->OnLoad(nullptr, nullptr, 0); }},
      {"Mozilla::OnUnlo", [&] { return ext->OnUnload(nullptr, nullptr, 0); }},
      {"Mozilla::OnActi", [&] { return ext->OnActivate(nullptr, nullptr, 0); }},
      {"Mozilla::OnDeacti", [&] { return ext->OnDeactivate(0); }},
      {"Mozilla::OnProfileLink", [&] { return ext->OnProfileLink(nullptr, 0, in, out, &found); }},
      {"Mozilla::OnWindowLoad", [&] { return ext->OnWindowLoad(nullptr, nullptr, in, &flag); }},
      {"Mozilla::OnWindowUnload", [&] { return ext->OnWindowUnload(nullptr, nullptr, 0, &flag); }},
      {"Mozilla::OnDOMNodeModified", [&] { return ext->OnDOMNodeModified(nullptr, &flag); }},
      {"Mozilla::QuickLinkToProfileLink", [&] { return ext->QuickLinkToProfileLink(in, out); }},
  };
  for (const row& r : rows) {
    tracecore::testing::capture_t trace;
    EXPECT_EQ(r.call(), NS_OK);
    // Only the traced exit of the scope counts, so a method that left without closing its scope
    // would fail.
    EXPECT_TRUE(trace.has(tracecore::kind_leave, r.scope)) << r.scope << "\n" << trace.dump();
  }
}

TEST_F(Extension, AnythingTheWorkThrowsIsTracedAndTheResultIsStillOk) {
  ns_string_t in(u"chrome://qv/ql#id=2"), out;
  struct row {
    std::function<void()> thrower;
    const char* traced;
  };
  // Three kinds of thrown value. A std::exception is traced with its message after "std: ", a
  // com_error is traced with "com", and any other value is traced with "oo". In each case the call
  // still returns NS_OK and leaves its scope.
  const row rows[] = {
      {[] { throw std::runtime_error("broken pipe"); }, "std: broken pipe"},
      {[] { throw tracecore::com_error(0x80070005u); }, "com"},
      {[] { throw 17; }, "oo"},
  };
  for (const row& r : rows) {
    // on_quick_link runs inside QuickLinkToProfileLink's own work, so the throw starts within the
    // method.
    fakes.on_quick_link = r.thrower;
    tracecore::testing::capture_t trace;
    EXPECT_EQ(ext->QuickLinkToProfileLink(in, out), NS_OK);
    EXPECT_TRUE(trace.contains(r.traced)) << trace.dump();
    EXPECT_TRUE(trace.has(tracecore::kind_leave, "Mozilla::QuickLinkToProfileLink"));
  }
}

TEST_F(Extension, NullDomElementIsAFailedPointerCheck) {
  present();
  tracecore::testing::capture_t trace;
  PRBool has_controls = 3;
  EXPECT_EQ(ext->OnDOMNodeModified(nullptr, &has_controls), NS_OK);
  EXPECT_EQ(has_controls, 3);
  // The trace names the failed check, its result code and the source file. has_controls keeps the
  // 3 it held before.
  EXPECT_TRUE(trace.contains_matching(R"(NSOK\(element\) = 0x80004003 \[\d+ : include_extension/ExtensionImpl)"))
      << trace.dump();

  // The changed part holds a named password field: it has controls.
  docmodel::page_t page("https://bank.test/login");
  // A div appended to the body that holds one named password input. It is passed as the changed
  // node.
  auto& part = page.top().body().add("div");
  part.add("input", {{"type", "password"}, {"name", "pw"}});
  nsCOMPtr<nsIDOMNode> element = part.dom_node();
  EXPECT_EQ(ext->OnDOMNodeModified(element, &has_controls), NS_OK);
  // The flag is written as 1 only when the changed part has controls.
  EXPECT_EQ(has_controls, 1);
}

TEST_F(Extension, DomChangesAreJudgedByThePageControlRules) {
  // The component answers with its own control rules: a part of the page that holds only
  // hidden or nameless inputs has no controls; a named password field has.
  window_fakes_t other;
  nsCOMPtr<CExtensionImpl> plain = component_with(other, &next_tick);
  plain->set_agent_present(true);
  docmodel::page_t page("https://bank.test/login");
  auto& quiet = page.top().body().add("div");
  quiet.add("input", {{"type", "hidden"}, {"name", "token"}});
  quiet.add("input", {{"type", "text"}});
  auto& form = page.top().body().add("form");
  form.add("input", {{"type", "password"}, {"name", "pw"}});
  struct {
    docmodel::element_t* part;
    PRBool expected;
  } cases[] = {{&quiet, 0}, {&form, 1}};
  for (auto& c : cases) {
    nsCOMPtr<nsIDOMNode> element = c.part->dom_node();
    // Starting at 7 proves that the method wrote the flag for both the 0 and the 1 case.
    PRBool has_controls = 7;
    EXPECT_EQ(plain->OnDOMNodeModified(element, &has_controls), NS_OK);
    EXPECT_EQ(has_controls, c.expected);
  }
}

// --- Identity and lifetime ----------------------------------------------------------------------

TEST_F(Extension, QueryInterfaceAnswersOnlyItsTwoInterfaces) {
  // AddRef returns the new count, so subtracting one gives the count before it. Every Release
  // below must bring the count back to that value.
  std::uint32_t count = ext->AddRef() - 1;
  ext->Release();
  for (const nsIID& iid : {IQVAgentClient::kIID, nsISupports::kIID}) {
    void* view = nullptr;
    EXPECT_EQ(ext->QueryInterface(iid, &view), NS_OK);
    // Both interfaces answer with the same IQVAgentClient pointer and add one reference, which the
    // following Release undoes.
    EXPECT_EQ(view, static_cast<IQVAgentClient*>(ext.get()));
    EXPECT_EQ(ext->Release(), count);
  }
  for (const nsIID& iid : {nsIFactory::kIID, nsIDOMDocument::kIID, NS_IID("{51639EE8-DDF5-4707-BC4A-EF93FA7030CA}")}) {
    // The out pointer starts non-null, so the test proves that a refused request writes null into
    // it.
    void* view = reinterpret_cast<void*>(1);
    EXPECT_EQ(ext->QueryInterface(iid, &view), NS_ERROR_NO_INTERFACE);
    EXPECT_EQ(view, nullptr);
    EXPECT_EQ(ext->AddRef(), count + 1);  // unchanged by the refused request
    ext->Release();
  }
}

TEST_F(Extension, LastReleaseDestroysAndLetsGoOfTheActiveDocument) {
  present();
  {
    docmodel::page_t page("https://bank.test/login");
    EXPECT_EQ(ext->OnActivate(browser, page.document(), 0), NS_OK);
  }
  // The page_t has gone out of scope, yet objects stay above the baseline because the component
  // still holds the active document.
  EXPECT_GT(docmodel::live_objects(), live_before_);  // the component still holds the document
  EXPECT_EQ(CExtensionImpl::live_instances(), 1u);
  // detach takes the reference out of the smart pointer, so this Release is the last one and must
  // return 0. TearDown then has nothing left to release.
  CExtensionImpl* raw = ext.detach();
  EXPECT_EQ(raw->Release(), 0u);
  EXPECT_EQ(CExtensionImpl::live_instances(), 0u);
  EXPECT_EQ(docmodel::live_objects(), live_before_);
}

// A call whose work drops the browser's last reference (a page's script, a nested message loop)
// ends the object only once the call has returned: nothing runs on a freed object.
TEST_F(Extension, TheLastReferenceDroppedDuringACallEndsTheObjectAfterTheCall) {
  // After detach, raw holds the only reference from outside.
  CExtensionImpl* raw = ext.detach();
  std::uint32_t count_after_release = 99, alive_inside = 99;
  fakes.on_quick_link = [&] {
    // Releases the outside reference in the middle of the call. The method's own reference keeps
    // the count at 1 and one instance alive until the call returns.
    count_after_release = raw->Release();
    alive_inside = CExtensionImpl::live_instances();
  };
  ns_string_t in(u"qvql://links#id=1"), out(u"");
  EXPECT_EQ(raw->QuickLinkToProfileLink(in, out), NS_OK);
  EXPECT_EQ(count_after_release, 1u) << "the call holds a reference of its own";
  EXPECT_EQ(alive_inside, 1u);
  EXPECT_EQ(CExtensionImpl::live_instances(), 0u) << "and lets go of it when it returns";
}

// --- Initialize and Uninitialize ----------------------------------------------------------------

TEST_F(Extension, InitializeWithoutTheAgentKeepsTheFlag) {
  // Creates a real top-level browser window for Initialize to find, but no Agent window.
  qvtest::browser_window_t window;
  tracecore::testing::capture_t trace;
  EXPECT_EQ(ext->Initialize(0), NS_OK);
  EXPECT_FALSE(ext->agent_present());
  EXPECT_EQ(ext->top_level_window(), handle_of(window.top.get()));
  EXPECT_TRUE(trace.contains("QVAgent not running"));
  // The failure is traced with its code and the word "com". The "done" line of a full Initialize
  // never appears.
  EXPECT_TRUE(trace.contains_matching("8000FFFF.*com")) << trace.dump();
  EXPECT_FALSE(ext->window().message_window_alive());  // no message window without the Agent
  EXPECT_FALSE(trace.contains("done"));
}

TEST_F(Extension, InitializeFindsTheBrowserAndTheAgent) {
  qvtest::browser_window_t window;
  qvtest::unique_window agent = qvtest::make_agent_window();
  ASSERT_TRUE(agent);
  tracecore::testing::capture_t trace;
  EXPECT_EQ(ext->Initialize(0), NS_OK);
  EXPECT_TRUE(ext->agent_present());
  EXPECT_EQ(ext->top_level_window(), handle_of(window.top.get()));
  EXPECT_EQ(ext->agent_window(), handle_of(agent.get()));
  EXPECT_TRUE(ext->window().message_window_alive());
  EXPECT_EQ(ext->window().protocol().target_window(), handle_of(window.top.get()));
  EXPECT_EQ(ext->window().protocol().agent_window(), handle_of(agent.get()));
  const platform::window_handle_t message_window = ext->window().protocol().message_window();
  // The trace records the paths of the application and of the module, both executables here.
  EXPECT_TRUE(trace.contains_matching(R"(APP: .*\.exe$)")) << trace.dump();
  EXPECT_TRUE(trace.contains_matching(R"(DLL: .*\.exe$)"));  // linked into this program
  // The final "done" line marks an Initialize that went all the way through.
  EXPECT_TRUE(trace.contains_matching("^'`I09`'done$")) << trace.dump();

  // A second Initialize creates no second message window but looks at the Agent again.
  const std::size_t announcements = fakes.channel->blocks.size();
  // Destroying the Agent window before the second Initialize shows that the component looks for it
  // again. The flag drops to false, while the message window and the number of announcements stay
  // the same.
  agent.reset();
  EXPECT_EQ(ext->Initialize(0), NS_OK);
  EXPECT_EQ(ext->window().protocol().message_window(), message_window);
  EXPECT_EQ(fakes.channel->blocks.size(), announcements);
  EXPECT_FALSE(ext->agent_present());

  // Uninitialize tears the window side down and does not touch the flag.
  present();
  // The icon display's last call is "destroy", and the message window is gone. The flag set just
  // before is left as it was.
  EXPECT_EQ(ext->Uninitialize(0), NS_OK);
  EXPECT_EQ(icon_calls().back(), "destroy");
  EXPECT_FALSE(ext->window().message_window_alive());
  EXPECT_TRUE(ext->agent_present());
}

TEST_F(Extension, InitializeKeepsALiveTopLevelWindow) {
  qvtest::browser_window_t first;
  qvtest::unique_window agent = qvtest::make_agent_window();
  ext->Initialize(0);
  ASSERT_EQ(ext->top_level_window(), handle_of(first.top.get()));
  // A newer browser window comes first in z-order, yet Initialize keeps the first one while it is
  // still alive.
  qvtest::browser_window_t second;  // now first in z-order
  ext->Initialize(0);
  EXPECT_EQ(ext->top_level_window(), handle_of(first.top.get()));
}

// --- Documents ------------------------------------------------------------------------------------

TEST_F(Extension, ActivationGivesAnIdRecognizesAndDecidesOnFeedback) {
  present();
  // An untrained page with a password field: the icon prompts to train it.
  docmodel::page_t page("https://bank.test/login");
  page.top().body().add("form").add("input", {{"type", "password"}, {"name", "pw"}});
  tracecore::testing::capture_t trace;
  EXPECT_EQ(ext->OnActivate(browser, page.document(), 0), NS_OK);
  std::uint32_t id = id_of(page);
  EXPECT_NE(id, 0u);
  // Activation first hides the icon, then shows it as "show 1" for this untrained page with a
  // password field.
  EXPECT_EQ(icon_calls(), (std::vector<std::string>{"hide", "show 1"}));
  EXPECT_TRUE(trace.has(tracecore::kind_leave, "CExtensionImpl::updatePageState")) << trace.dump();
  EXPECT_TRUE(trace.has(tracecore::kind_leave, "CExtensionImpl::fillInQuickLink"));
  EXPECT_TRUE(SameCOMIdentity(ext->documents().getActiveDocument(), page.document()));

  // The user said never to prompt: the icon is hidden.
  fakes.display->calls.clear();
  fakes.settings->put(u"show_training_prompt", u"-1");
  EXPECT_EQ(ext->OnActivate(browser, page.document(), 0), NS_OK);
  EXPECT_EQ(id_of(page), id);  // an existing ID is kept
  // With the setting at "-1", the second call hides the icon instead of showing it.
  EXPECT_EQ(icon_calls(), (std::vector<std::string>{"hide", "hide"}));
}

// When the tick reads 0 on every call, the document's ID attribute holds the text badf00d rather
// than a tick value.
TEST_F(Extension, TickCountZeroTwiceGivesBadf00d) {
  window_fakes_t other;
  nsCOMPtr<CExtensionImpl> zero = component_with(other, &zero_tick);
  zero->set_agent_present(true);
  docmodel::page_t page("https://bank.test/login");
  EXPECT_EQ(zero->OnActivate(browser, page.document(), 0), NS_OK);
  EXPECT_EQ(qvext::dom::GetDocAttr(page.document(), qvext::documents::kDocIdAttribute), u"badf00d");
}

TEST_F(Extension, TabsActivatedWithinOneTickGetTheirOwnIds) {
  window_fakes_t other;
  // Every tick gives the same value, yet the two documents must still get distinct, nonzero IDs.
  nsCOMPtr<CExtensionImpl> stuck = component_with(other, &stuck_tick);
  stuck->set_agent_present(true);
  docmodel::page_t a("https://a.test/"), b("https://b.test/");
  EXPECT_EQ(stuck->OnActivate(browser, a.document(), 0), NS_OK);
  EXPECT_EQ(stuck->OnActivate(browser, b.document(), 0), NS_OK);
  EXPECT_NE(id_of(a), 0u);
  EXPECT_NE(id_of(b), 0u);
  EXPECT_NE(id_of(a), id_of(b)) << "two pages sharing an ID would share their page state and fill-in";
}

TEST_F(Extension, ActivatingBKeepsARecordAndUnloadingARemovesIt) {
  present();
  // Pages with a control and a manifest for their site: recognition keeps a state for each.
  manifests::manifest held;
  held.filename = "other.xml";
  fakes.manifests.push_back(held);
  docmodel::page_t a("https://a.test/"), b("https://b.test/");
  for (docmodel::page_t* p : {&a, &b}) p->top().body().add("input", {{"type", "text"}, {"name", "user"}});
  ASSERT_EQ(ext->OnActivate(browser, a.document(), 0), NS_OK);
  std::uint32_t id_a = id_of(a);
  // Starts a create-manifest operation for A, keyed by A's ID, with a sender that reports success.
  // The operation stays pending while B is activated.
  ASSERT_TRUE(ext->window().documents().start_operation(a.document(), qvext::documents::op_createmani, {}, [](std::uint32_t) { return true; }));

  ASSERT_EQ(ext->OnActivate(browser, b.document(), 0), NS_OK);
  EXPECT_NE(id_of(b), id_a);
  EXPECT_TRUE(SameCOMIdentity(ext->documents().getActiveDocument(), b.document()));
  // Activating another document keeps A's pending operation.
  EXPECT_TRUE(ext->documents().operations().contains(id_a));
  EXPECT_EQ(ext->window().page_states().size(), 2u);  // B's entry made, A's kept
  EXPECT_NE(id_of(a), 0u);

  // Starting a fill-in while training is under way is refused.
  tracecore::testing::capture_t trace;
  // While op_createmani is pending for A, a second operation on A returns false, never calls its
  // sender, and traces "busy createmani".
  EXPECT_FALSE(ext->window().documents().start_operation(a.document(), qvext::documents::op_preparefillindata, {}, [](std::uint32_t) {
    ADD_FAILURE() << "sent while busy";
    return true;
  }));
  EXPECT_TRUE(trace.contains("busy createmani"));

  // Unloading A removes its pending operation, its page state and its ID attribute, and leaves B
  // as the active document.
  EXPECT_EQ(ext->OnUnload(browser, a.document(), 0), NS_OK);
  EXPECT_FALSE(ext->documents().operations().contains(id_a));
  EXPECT_EQ(ext->window().page_states().size(), 1u);  // A's entry went with it
  EXPECT_EQ(id_of(a), 0u);
  EXPECT_TRUE(trace.contains("Unload document"));
  EXPECT_TRUE(SameCOMIdentity(ext->documents().getActiveDocument(), b.document()));  // B stays active
}

TEST_F(Extension, RepliesAreMatchedToTheirDocument) {
  present();
  docmodel::page_t a("https://a.test/"), b("https://b.test/");
  ext->OnActivate(browser, a.document(), 0);
  ext->OnActivate(browser, b.document(), 0);
  // A pending operation exists for A only.
  ASSERT_TRUE(ext->window().documents().start_operation(a.document(), qvext::documents::op_preparefillindata, {}, [](std::uint32_t) { return true; }));
  // lookup_operation succeeds only when both the ID and the document match. A's ID with B's
  // document is refused as a different document, and B's own ID has no entry at all.
  EXPECT_TRUE(ext->documents().lookup_operation(id_of(a), a.document()));
  tracecore::testing::capture_t trace;
  EXPECT_FALSE(ext->documents().lookup_operation(id_of(a), b.document()));
  EXPECT_TRUE(trace.contains("This is different document."));
  EXPECT_FALSE(ext->documents().lookup_operation(id_of(b), b.document()));
  EXPECT_TRUE(trace.contains("We have nothing for this requestID."));
}

TEST_F(Extension, DeactivationDropsTheActiveDocumentOnly) {
  present();
  docmodel::page_t page("https://bank.test/login");
  ext->OnActivate(browser, page.document(), 0);
  std::uint32_t id = id_of(page);
  fakes.display->calls.clear();
  tracecore::testing::capture_t trace;
  EXPECT_EQ(ext->OnDeactivate(0), NS_OK);
  // Deactivation clears the active document and hides the icon once, but keeps the document's ID.
  EXPECT_EQ(ext->documents().getActiveDocument().get(), nullptr);
  EXPECT_EQ(icon_calls(), std::vector<std::string>{"hide"});
  EXPECT_EQ(id_of(page), id);
  EXPECT_TRUE(trace.contains("Active document "));
  // A second deactivation with no active document traces the null entry and still returns NS_OK.
  EXPECT_EQ(ext->OnDeactivate(0), NS_OK);
  EXPECT_TRUE(trace.contains("null entry[startup] document."));
}

TEST_F(Extension, NullArgumentsAreTracedAndIgnored) {
  present();
  docmodel::page_t page("https://bank.test/login");
  tracecore::testing::capture_t trace;
  ext->OnLoad(nullptr, page.document(), 0);
  EXPECT_TRUE(trace.contains("null webbrowser"));
  ext->OnLoad(browser, nullptr, 0);
  ext->OnUnload(browser, nullptr, 0);
  EXPECT_EQ(trace.count("null document"), 2u);
  ext->OnActivate(nullptr, page.document(), 0);
  EXPECT_EQ(trace.count("null webbrowser"), 2u);
  // Calls with a null browser or a null document give the page no ID.
  EXPECT_EQ(id_of(page), 0u);

  // A document whose ID cannot be written does not become active.
  page.inject(docmodel::fault_t{"nsIDOMElement::SetAttribute", NS_ERROR_FAILURE});
  ext->OnActivate(browser, page.document(), 0);
  EXPECT_TRUE(trace.contains("failed set_docID"));
  EXPECT_EQ(ext->documents().getActiveDocument().get(), nullptr);
}

TEST_F(Extension, QueryPartNeverReachesTheTrace) {
  present();
  // The address carries a query holding a value that must never show up in the trace.
  docmodel::page_t page("https://bank.test/login?user=ann&token=s3cr3t");
  qvtest::browser_window_t window;
  // Without an Agent window, Initialize clears the flag, so present() is called again afterwards.
  ext->Initialize(0);
  present();
  tracecore::testing::capture_t trace;
  ext->OnLoad(browser, page.document(), 0);
  ext->OnActivate(browser, page.document(), 0);
  ext->OnDeactivate(0);
  // A modal prompt of the browser window lets OnWindowLoad handle the popup, so that address is
  // traced too.
  qvtest::unique_window prompt = qvtest::make_prompt(window.top.get());
  auto& popup = page.core().new_document(u"chrome://global/content/commonDialog.xul", nullptr, false);
  popup.root("window");
  nsCOMPtr<nsIDOMDocument> popup_doc = popup.primary();
  PRBool handled = 0;
  ext->OnWindowLoad(browser, popup_doc, ns_string_t(u"https://bank.test/opener?sid=s3cr3t"), &handled);
  EXPECT_EQ(handled, 1);
  ext->OnUnload(browser, page.document(), 0);
  EXPECT_TRUE(trace.contains("Loaded document "));
  // Traced addresses keep the part before the query and replace the rest with " + params ...".
  EXPECT_TRUE(trace.contains("https://bank.test/login + params ..."));
  EXPECT_TRUE(trace.contains("asInURI = https://bank.test/opener + params ..."));
  EXPECT_FALSE(trace.contains("s3cr3t")) << trace.dump();
}

// --- Popup windows --------------------------------------------------------------------------------

class Popup : public Extension {
 protected:
  // Brings up a real Agent window and a full Initialize, then adds a chrome dialog document to the
  // page's core to serve as the popup.
  void SetUp() override {
    Extension::SetUp();
    agent = qvtest::make_agent_window();
    ASSERT_EQ(ext->Initialize(0), NS_OK);
    ASSERT_TRUE(ext->agent_present());
    auto& d = page.core().new_document(u"chrome://global/content/commonDialog.xul", nullptr, false);
    d.root("window");
    popup_doc = d.primary();
  }
  qvtest::browser_window_t window;
  qvtest::unique_window agent;
  docmodel::page_t page{"https://bank.test/login"};
  nsCOMPtr<nsIDOMDocument> popup_doc;
  ns_string_t opener{u"https://bank.test/login"};
};

TEST_F(Popup, LoadAndUnloadInsideARealModalPrompt) {
  PRBool loaded = 7, unloaded = 7;
  std::u16string address_while_up;
  // with_modal_prompt runs the lambda while a real modal prompt of the browser window is up, so
  // all four calls happen inside it.
  qvtest::with_modal_prompt(window.top.get(), [&](HWND) {
    ext->OnWindowLoad(browser, popup_doc, opener, &loaded);
    address_while_up = qvext::documents::document_address(popup_doc);
    ext->OnActivate(browser, popup_doc, 0);
    ext->OnWindowUnload(browser, popup_doc, 0, &unloaded);
  });
  EXPECT_EQ(loaded, 1);
  EXPECT_EQ(unloaded, 1);
  // While the prompt is up, the popup's address resolves to the opener passed to OnWindowLoad.
  EXPECT_EQ(address_while_up, u"https://bank.test/login");
  // After OnWindowUnload, both the window-URI attribute and the ID attribute read back empty.
  EXPECT_EQ(qvext::dom::GetDocAttr(popup_doc, qvext::documents::kWindowUriAttribute), u"");
  EXPECT_EQ(qvext::dom::GetDocAttr(popup_doc, qvext::documents::kDocIdAttribute), u"");
}

TEST_F(Popup, NoPromptOfThisBrowserMeansNotHandled) {
  qvtest::browser_window_t other;
  tracecore::testing::capture_t trace;
  struct row {
    const char* name;
    std::function<qvtest::unique_window()> make;
  };
  // Each case must leave handled at 0 for both load and unload: no prompt at all, a prompt owned
  // by another browser window, and a prompt without the modal-frame extended style.
  const row rows[] = {
      {"no prompt", [] { return qvtest::unique_window(); }},
      {"prompt of another window", [&] { return qvtest::make_prompt(other.top.get()); }},
      {"without the modal-frame extended style", [&] { return qvtest::make_prompt(window.top.get(), false); }},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    qvtest::unique_window prompt = r.make();
    PRBool handled = 7;
    EXPECT_EQ(ext->OnWindowLoad(browser, popup_doc, opener, &handled), NS_OK);
    EXPECT_EQ(handled, 0);
    handled = 7;
    EXPECT_EQ(ext->OnWindowUnload(browser, popup_doc, 0, &handled), NS_OK);
    EXPECT_EQ(handled, 0);
    EXPECT_EQ(qvext::dom::GetDocAttr(popup_doc, qvext::documents::kWindowUriAttribute), u"");
  }
  // At least one skip was traced, and no popup was ever treated as a loaded document.
  EXPECT_TRUE(trace.contains("Skipped. ffTopWindow = "));
  EXPECT_FALSE(trace.contains("Loaded document"));
}

TEST_F(Popup, NullArgumentsSetHandledFalse) {
  qvtest::unique_window prompt = qvtest::make_prompt(window.top.get());
  tracecore::testing::capture_t trace;
  PRBool handled = 7;
  // A null browser on load and a null document on unload both set handled to 0, the second traced
  // as having no current document.
  ext->OnWindowLoad(nullptr, popup_doc, opener, &handled);
  EXPECT_EQ(handled, 0);
  EXPECT_TRUE(trace.contains("null webbrowser"));
  handled = 7;
  ext->OnWindowUnload(browser, nullptr, 0, &handled);
  EXPECT_EQ(handled, 0);
  EXPECT_TRUE(trace.contains("No current document"));
}

}  // namespace
