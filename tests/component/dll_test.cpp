// The component through the DLL's real entry: NSGetModule, the generic module and factory,
// the interface's identity and lifetime, and its methods on real windows and document-model
// pages in this process.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "xpcom/IQVAgentClient.h"
#include "docmodel/object.h"
#include "docmodel/page.h"
#include "include_extension/dom/Utils.h"
#include "platform/utf.h"
#include "platform/win32_raii.h"
#include "include_extension/windows/test_windows.h"
#include "tools/dev-browser/dev_browser_run.h"
#include "xpcom/nsIFactory.h"
#include "xpcom/nsIModule.h"
#include "xpcom/ns_string.h"
#include "xpcom/test_object.h"

using qvext::dom::GetDocAttr;

namespace {

using platform::win32::unique_module;
using qvtest::windows_path;
using xpcom::ns_string_t;

class Dll : public ::testing::Test {
 protected:
  // Every test starts from its own load of the library, so module and factory state never carries
  // over from one test to the next.
  void SetUp() override {
    // The count is taken first, so anything the test or the component creates after this point
    // must be gone again by TearDown.
    live_before = docmodel::live_objects();
    // The unique_module owns the handle and frees the library when it is reset.
    library.reset(::LoadLibraryW(windows_path(QV_DLL_PATH).c_str()));
    ASSERT_TRUE(library) << "LoadLibraryW: " << ::GetLastError();
    // The address goes through void* rather than being cast from one function pointer type
    // straight to another.
    entry = reinterpret_cast<nsGetModuleProc>(reinterpret_cast<void*>(::GetProcAddress(library.get(), "NSGetModule")));
    ASSERT_NE(entry, nullptr);
    // getter_AddRefs lets the nsCOMPtr adopt the reference the entry hands out; the two leading
    // arguments are passed as null, which ModuleEntryAndFactory shows the entry ignores.
    ASSERT_EQ(entry(nullptr, nullptr, getter_AddRefs(module)), NS_OK);
    // The factory is asked for by the component's class ID; asking with the interface ID instead
    // is refused (see ModuleEntryAndFactory).
    ASSERT_EQ(module->GetClassObject(nullptr, qvagentclient::kClassID, nsIFactory::kIID, getter_AddRefs(factory)),
              NS_OK);
    ASSERT_TRUE(factory);
  }
  // The order matters: factory and module are released while their code is still mapped, and only
  // then is the library unloaded and the live-object count compared.
  void TearDown() override {
    factory = nullptr;
    module = nullptr;
    library.reset();
    EXPECT_EQ(docmodel::live_objects(), live_before);
  }
  // A failed creation is recorded with EXPECT rather than ASSERT, so the caller gets a null
  // pointer and decides itself whether to stop.
  nsCOMPtr<IQVAgentClient> create() {
    nsCOMPtr<IQVAgentClient> client;
    EXPECT_EQ(factory->CreateInstance(nullptr, IQVAgentClient::kIID, getter_AddRefs(client)), NS_OK);
    return client;
  }
  // Release returns the count after it, which equals the count before the call: with one holder,
  // AddRef makes 2 and Release returns 1.
  static std::uint32_t count_of(nsISupports* object) {
    object->AddRef();
    return object->Release();
  }

  unique_module library;
  nsGetModuleProc entry = nullptr;
  nsCOMPtr<nsIModule> module;
  nsCOMPtr<nsIFactory> factory;
  // Passed as the browser argument; FullSessionLeavesNothingBehind compares its count before and
  // after a session to show the component let go of it.
  nsCOMPtr<nsIDOMEventTarget> browser{new xpcom_test::counted_t};
  std::uint64_t live_before = 0;
};

TEST_F(Dll, ModuleEntryAndFactory) {
  nsCOMPtr<nsIModule> again;
  EXPECT_EQ(entry(nullptr, nullptr, getter_AddRefs(again)), NS_OK);  // its arguments are ignored
  // A count of 1 means each call of the entry makes a new module; one shared with the fixture's
  // module would report 2.
  EXPECT_EQ(count_of(again), 1u);

  nsCOMPtr<nsIFactory> none;
  // The interface ID is passed where the class ID belongs, so no factory is found and the out
  // pointer is left null.
  EXPECT_EQ(module->GetClassObject(nullptr, IQVAgentClient::kIID, nsIFactory::kIID, getter_AddRefs(none)),
            NS_ERROR_FACTORY_NOT_REGISTERED);
  EXPECT_EQ(none.get(), nullptr);

  // Aggregation is refused and nothing is handed out.
  nsCOMPtr<nsISupports> outer = create();
  // The out pointer is preset to a non-null value so the test sees the factory clear it on
  // failure.
  void* result = reinterpret_cast<void*>(1);
  EXPECT_EQ(factory->CreateInstance(outer, nsISupports::kIID, &result), NS_ERROR_NO_AGGREGATION);
  EXPECT_EQ(result, nullptr);

  // An interface the component does not have: null, and the object is gone again at once.
  for (const nsIID& iid : {nsIFactory::kIID, nsIModule::kIID, NS_IID("{51639EE8-DDF5-4707-BC4A-EF93FA7030CA}")}) {
    result = reinterpret_cast<void*>(1);
    // The CanUnload check at the end of the test would answer false if any of these short-lived
    // objects had survived.
    EXPECT_EQ(factory->CreateInstance(nullptr, iid, &result), NS_ERROR_NO_INTERFACE);
    EXPECT_EQ(result, nullptr);
  }

  nsCOMPtr<nsISupports> as_supports;
  EXPECT_EQ(factory->CreateInstance(nullptr, nsISupports::kIID, getter_AddRefs(as_supports)), NS_OK);
  EXPECT_TRUE(as_supports);
  // The lock and the live component each keep the module loaded; can_unload is preset to PR_TRUE
  // so the false answer must come from the module.
  EXPECT_EQ(factory->LockFactory(PR_TRUE), NS_OK);
  PRBool can_unload = PR_TRUE;
  EXPECT_EQ(module->CanUnload(nullptr, &can_unload), NS_OK);
  EXPECT_EQ(can_unload, PR_FALSE);
  factory->LockFactory(PR_FALSE);
  as_supports = nullptr;
  outer = nullptr;
  // With the lock undone and both components dropped, the answer turns true; only the answer is
  // checked here, not the status.
  module->CanUnload(nullptr, &can_unload);
  EXPECT_EQ(can_unload, PR_TRUE);
}

// The host may unload the library when the module says so: never while an object of it is
// alive, whichever kind, since its code would be unmapped under it.
TEST_F(Dll, CanUnloadOnlyWhenNothingOfTheLibraryIsAlive) {
  auto can_unload = [&] {
    // -1 is neither PR_TRUE nor PR_FALSE, so an answer the module never writes shows up as a
    // failure.
    PRBool answer = -1;
    EXPECT_EQ(module->CanUnload(nullptr, &answer), NS_OK);
    return answer;
  };
  EXPECT_EQ(can_unload(), PR_TRUE) << "the module's own factory keeps nothing loaded";
  {
    nsCOMPtr<IQVAgentClient> client = create();
    ASSERT_TRUE(client);
    EXPECT_EQ(can_unload(), PR_FALSE) << "a live component";
    // A second instance shows the module counts live components: releasing the first must not make
    // the library unloadable.
    nsCOMPtr<IQVAgentClient> second = create();
    client = nullptr;
    EXPECT_EQ(can_unload(), PR_FALSE) << "one of two components still lives";
  }
  EXPECT_EQ(can_unload(), PR_TRUE);

  // A factory the host still holds after the module that made it is gone.
  nsCOMPtr<nsIModule> other;
  // A second module from the same entry, with its own factory.
  ASSERT_EQ(entry(nullptr, nullptr, getter_AddRefs(other)), NS_OK);
  nsCOMPtr<nsIFactory> orphan;
  ASSERT_EQ(other->GetClassObject(nullptr, qvagentclient::kClassID, nsIFactory::kIID, getter_AddRefs(orphan)), NS_OK);
  nsCOMPtr<nsIFactory> again;
  ASSERT_EQ(other->GetClassObject(nullptr, qvagentclient::kClassID, nsIFactory::kIID, getter_AddRefs(again)), NS_OK);
  EXPECT_EQ(again.get(), orphan.get()) << "one factory per class and module";
  again = nullptr;
  // While its module lives, a factory the host holds does not count against unloading.
  EXPECT_EQ(can_unload(), PR_TRUE);
  other = nullptr;
  EXPECT_EQ(can_unload(), PR_FALSE) << "a factory outliving its module";
  orphan = nullptr;
  EXPECT_EQ(can_unload(), PR_TRUE);

  // Locks count as before.
  ASSERT_EQ(factory->LockFactory(PR_TRUE), NS_OK);
  EXPECT_EQ(can_unload(), PR_FALSE);
  ASSERT_EQ(factory->LockFactory(PR_FALSE), NS_OK);
  EXPECT_EQ(can_unload(), PR_TRUE);
}

TEST_F(Dll, IdentityAndReferenceCount) {
  nsCOMPtr<IQVAgentClient> client = create();
  ASSERT_TRUE(client);
  // Only client holds the fresh component.
  EXPECT_EQ(count_of(client), 1u);
  EXPECT_EQ(client->AddRef(), 2u);
  EXPECT_EQ(client->Release(), 1u);

  void* view = nullptr;
  // QueryInterface takes a reference of its own, which the Release below gives back, leaving the
  // count at 1.
  EXPECT_EQ(client->QueryInterface(nsISupports::kIID, &view), NS_OK);
  EXPECT_EQ(view, static_cast<void*>(client.get()));
  EXPECT_EQ(client->Release(), 1u);
  for (const nsIID& iid : {nsIFactory::kIID, nsIDOMDocument::kIID, nsIModule::kIID}) {
    view = reinterpret_cast<void*>(1);
    // For each refused interface the out pointer is cleared and the count is unchanged, so a
    // failed query takes no reference.
    EXPECT_EQ(client->QueryInterface(iid, &view), NS_ERROR_NO_INTERFACE);
    EXPECT_EQ(view, nullptr);
    EXPECT_EQ(count_of(client), 1u);
  }
  // detach takes the pointer out of the nsCOMPtr without releasing it; the manual Release then
  // returns 0 and destroys the component before TearDown checks the live count.
  IQVAgentClient* raw = client.detach();
  EXPECT_EQ(raw->Release(), 0u);
}

TEST_F(Dll, AttachRegisteredThePrivateDialogClass) {
  WNDCLASSW mine{}, system{};
  // Loading the library in SetUp has already registered this class under the library's own
  // instance; its procedure, extra bytes and style must match those of the system class it is
  // compared with.
  ASSERT_TRUE(::GetClassInfoW(library.get(), L"QV_ZEK_MS_DIALOG", &mine));
  ASSERT_TRUE(::GetClassInfoW(nullptr, L"#32770", &system));
  EXPECT_EQ(mine.lpfnWndProc, system.lpfnWndProc);
  EXPECT_EQ(mine.cbWndExtra, system.cbWndExtra);
  EXPECT_EQ(mine.style, system.style);
}

TEST_F(Dll, BeforeInitializeOutArgumentsStayAsTheCallerSetThem) {
  nsCOMPtr<IQVAgentClient> client = create();
  docmodel::page_t page("https://bank.test/login");
  ns_string_t in(u"https://bank.test/?qvprofileid=7"), out(u"as set");
  // The out arguments are preset to odd values (42, 7, 9, "as set") so that any write by the
  // component is visible.
  PRInt32 found = 42;
  PRBool handled = 7, has_controls = 9;
  EXPECT_EQ(client->OnLoad(browser, page.document(), 0), NS_OK);
  EXPECT_EQ(client->OnActivate(browser, page.document(), 0), NS_OK);
  EXPECT_EQ(client->OnProfileLink(page.document(), 0, in, out, &found), NS_OK);
  EXPECT_EQ(client->OnWindowLoad(browser, page.document(), in, &handled), NS_OK);
  EXPECT_EQ(client->OnDOMNodeModified(page.document(), &has_controls), NS_OK);
  EXPECT_EQ(out.view(), u"as set");
  EXPECT_EQ(found, 42);
  EXPECT_EQ(handled, 7);
  EXPECT_EQ(has_controls, 9);
  EXPECT_EQ(GetDocAttr(page.document(), u"qvffagent_docid"), u"");

  // Initialize without the Agent's window changes nothing of that.
  qvtest::browser_window_t window;
  // A browser window exists but no Agent window is made, so Initialize succeeds, yet activation
  // still writes no document ID.
  EXPECT_EQ(client->Initialize(0), NS_OK);
  EXPECT_EQ(client->OnActivate(browser, page.document(), 0), NS_OK);
  EXPECT_EQ(GetDocAttr(page.document(), u"qvffagent_docid"), u"");
}

TEST_F(Dll, FullSessionLeavesNothingBehind) {
  qvtest::browser_window_t window;
  // With the Agent window present, activation gives documents their IDs.
  qvtest::unique_window agent = qvtest::make_agent_window();
  // This is the baseline before the component takes any reference to the browser object.
  std::uint32_t browser_refs = count_of(browser);
  {
    nsCOMPtr<IQVAgentClient> client = create();
    docmodel::page_t a("https://a.test/login"), b("https://b.test/");
    ASSERT_EQ(client->Initialize(0), NS_OK);
    client->OnLoad(browser, a.document(), 0);
    client->OnActivate(browser, a.document(), 0);
    std::u16string id_a = GetDocAttr(a.document(), u"qvffagent_docid");
    // Loading and then activating A gave it a non-empty ID attribute.
    EXPECT_FALSE(id_a.empty());
    client->OnLoad(browser, b.document(), 0);
    client->OnActivate(browser, b.document(), 0);
    EXPECT_EQ(GetDocAttr(a.document(), u"qvffagent_docid"), id_a);  // A keeps its ID while B is active

    // A prompt of this browser window: the popup's document takes the opener's address.
    docmodel::page_t prompt_page("about:blank", false);
    // The popup document is built in prompt_page's core under the dialog address, with a root
    // element named "window".
    auto& d = prompt_page.core().new_document(u"chrome://global/content/commonDialog.xul", nullptr, false);
    d.root("window");
    nsCOMPtr<nsIDOMDocument> popup = d.primary();
    PRBool handled = 7;
    // The lambda runs while a modal prompt of the top window is up; handled is reset to 7 before
    // the unload so its own write to 1 shows at the check below.
    qvtest::with_modal_prompt(window.top.get(), [&](HWND) {
      client->OnWindowLoad(browser, popup, ns_string_t(u"https://b.test/"), &handled);
      EXPECT_EQ(handled, 1);
      EXPECT_EQ(GetDocAttr(popup, u"qvffagent_windowuri"), u"https://b.test/");
      handled = 7;
      client->OnWindowUnload(browser, popup, 0, &handled);
    });
    EXPECT_EQ(handled, 1);
    // Unloading the popup removed the address attribute that the load wrote.
    EXPECT_EQ(GetDocAttr(popup, u"qvffagent_windowuri"), u"");

    client->OnDeactivate(0);
    client->OnUnload(browser, a.document(), 0);
    // Unloading A removes the ID its activation gave it.
    EXPECT_EQ(GetDocAttr(a.document(), u"qvffagent_docid"), u"");
    client->OnActivate(browser, b.document(), 0);  // the component holds B from here
    client->Uninitialize(0);
    client->OnActivate(browser, a.document(), 0);  // still present: Uninitialize keeps the flag
  }
  // The last reference went: the component let go of the documents and the browser object.
  EXPECT_EQ(docmodel::live_objects(), live_before);
  EXPECT_EQ(count_of(browser), browser_refs);
}

}  // namespace
