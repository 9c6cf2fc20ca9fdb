// The DLL called as the browser calls it: the module, the factory and the component through
// their tables of methods, by slot, with the host's calling convention (stdcall on 32-bit
// Windows; see xpcom/host_call.h). Each call checks its answer and what it changed, so a
// method compiled with another convention fails here instead of in the browser.
#include <gtest/gtest.h>

#include <string>

#include "xpcom/IQVAgentClient.h"
#include "docmodel/object.h"
#include "docmodel/page.h"
#include "include_extension/dom/Utils.h"
#include "include_extension/windows/test_windows.h"
#include "platform/utf.h"
#include "platform/win32_raii.h"
#include "xpcom/host_call.h"
#include "xpcom/nsIFactory.h"
#include "xpcom/nsIModule.h"
#include "xpcom/test_object.h"
#include "testing/windows_path.h"

namespace {

using platform::win32::unique_module;
using qvext::dom::GetDocAttr;
using xpcom_test::host_add_ref;
using xpcom_test::host_call;
using xpcom_test::host_release;
using xpcom_test::kQueryInterface;

enum module_slot_t : std::size_t { kGetClassObject = 3, kRegisterSelf = 4, kUnregisterSelf = 5, kCanUnload = 6 };
enum factory_slot_t : std::size_t { kCreateInstance = 3, kLockFactory = 4 };
// The browser interface's slots are its contract (see IQVAgentClient.h).
enum client_slot_t : std::size_t { kInitialize = 3, kUninitialize = 4, kOnLoad = 5, kOnActivate = 7 };

using qvtest::windows_path;

// The count an object reports, read through its own AddRef and Release as the host would.
std::uint32_t count_of(void* object) {
  host_add_ref(object);
  return host_release(object);
}

class DllHostCall : public ::testing::Test {
 protected:
  void SetUp() override {
    live_before = docmodel::live_objects();
    library.reset(::LoadLibraryW(windows_path(QV_DLL_PATH).c_str()));
    ASSERT_TRUE(library) << "LoadLibraryW: " << ::GetLastError();
    auto entry =
        reinterpret_cast<nsGetModuleProc>(reinterpret_cast<void*>(::GetProcAddress(library.get(), "NSGetModule")));
    ASSERT_NE(entry, nullptr);
    nsIModule* from_entry = nullptr;
    ASSERT_EQ(entry(nullptr, nullptr, &from_entry), NS_OK);
    ASSERT_NE(from_entry, nullptr);
    module = from_entry;
  }
  void TearDown() override {
    if (factory) {
      // The module keeps its own reference to its factory until the module goes.
      EXPECT_EQ(host_release(factory), 1u);
    }
    if (module) {
      EXPECT_EQ(host_release(module), 0u);
    }
    library.reset();
    EXPECT_EQ(docmodel::live_objects(), live_before);
  }
  void get_factory() {
    ASSERT_EQ(host_call(module, kGetClassObject, static_cast<void*>(nullptr), &qvagentclient::kClassID,
                        &nsIFactory::kIID, &factory),
              NS_OK);
    ASSERT_NE(factory, nullptr);
  }

  unique_module library;
  void* module = nullptr;
  void* factory = nullptr;
  std::uint64_t live_before = 0;
};

TEST_F(DllHostCall, ModuleAndFactory) {
  EXPECT_EQ(count_of(module), 1u);

  void* none = reinterpret_cast<void*>(1);
  EXPECT_EQ(host_call(module, kGetClassObject, static_cast<void*>(nullptr), &IQVAgentClient::kIID, &nsIFactory::kIID,
                      &none),
            NS_ERROR_FACTORY_NOT_REGISTERED);
  EXPECT_EQ(none, nullptr);

  get_factory();
  EXPECT_EQ(count_of(factory), 2u);  // the host's and the module's own

  // A lock keeps the library loaded; CanUnload reports it through its out argument.
  PRBool can_unload = 7;
  EXPECT_EQ(host_call(module, kCanUnload, static_cast<void*>(nullptr), &can_unload), NS_OK);
  EXPECT_EQ(can_unload, PR_TRUE);
  EXPECT_EQ(host_call(factory, kLockFactory, PRBool(PR_TRUE)), NS_OK);
  EXPECT_EQ(host_call(module, kCanUnload, static_cast<void*>(nullptr), &can_unload), NS_OK);
  EXPECT_EQ(can_unload, PR_FALSE);
  EXPECT_EQ(host_call(factory, kLockFactory, PRBool(PR_FALSE)), NS_OK);
  EXPECT_EQ(host_call(module, kCanUnload, static_cast<void*>(nullptr), &can_unload), NS_OK);
  EXPECT_EQ(can_unload, PR_TRUE);
  EXPECT_EQ(host_call(module, kCanUnload, static_cast<void*>(nullptr), static_cast<PRBool*>(nullptr)),
            NS_ERROR_NULL_POINTER);

  // Registration has nothing to do for this component, and says so without failing.
  EXPECT_EQ(host_call(module, kRegisterSelf, static_cast<void*>(nullptr), static_cast<void*>(nullptr), "loader",
                      "type"),
            NS_OK);
  EXPECT_EQ(host_call(module, kUnregisterSelf, static_cast<void*>(nullptr), static_cast<void*>(nullptr), "loader"),
            NS_OK);

  void* client = reinterpret_cast<void*>(1);
  void* outer = reinterpret_cast<void*>(8);  // never touched: aggregation is refused first
  EXPECT_EQ(host_call(factory, kCreateInstance, outer, &IQVAgentClient::kIID, &client), NS_ERROR_NO_AGGREGATION);
  EXPECT_EQ(client, nullptr);
  EXPECT_EQ(host_call(factory, kCreateInstance, static_cast<void*>(nullptr), &IQVAgentClient::kIID, &client), NS_OK);
  ASSERT_NE(client, nullptr);
  EXPECT_EQ(host_release(client), 0u);
}

TEST_F(DllHostCall, ComponentIdentityCountAndMethods) {
  get_factory();
  void* client = nullptr;
  ASSERT_EQ(host_call(factory, kCreateInstance, static_cast<void*>(nullptr), &IQVAgentClient::kIID, &client), NS_OK);
  ASSERT_NE(client, nullptr);

  EXPECT_EQ(host_add_ref(client), 2u);
  EXPECT_EQ(host_release(client), 1u);
  void* view = nullptr;
  EXPECT_EQ(host_call(client, kQueryInterface, &nsISupports::kIID, &view), NS_OK);
  EXPECT_EQ(view, client);
  EXPECT_EQ(count_of(client), 2u);
  EXPECT_EQ(host_release(view), 1u);
  view = reinterpret_cast<void*>(1);
  EXPECT_EQ(host_call(client, kQueryInterface, &nsIFactory::kIID, &view), NS_ERROR_NO_INTERFACE);
  EXPECT_EQ(view, nullptr);
  EXPECT_EQ(count_of(client), 1u);

  // A browser window with the Agent present: activating a loaded page gives its document an
  // identifier, which the component writes through the document model's DOM methods.
  qvtest::browser_window_t window;
  qvtest::unique_window agent = qvtest::make_agent_window();
  nsCOMPtr<nsIDOMEventTarget> browser{new xpcom_test::counted_t};
  const std::uint32_t browser_refs = count_of(browser.get());
  {
    docmodel::page_t page("https://bank.test/login");
    nsCOMPtr<nsIDOMDocument> document = page.document();
    nsISupports* browser_arg = browser.get();
    nsISupports* document_arg = document.get();
    EXPECT_EQ(host_call(client, kInitialize, PRUint32(0)), NS_OK);
    EXPECT_EQ(host_call(client, kOnLoad, browser_arg, document_arg, PRUint32(0)), NS_OK);
    EXPECT_EQ(GetDocAttr(document, u"qvffagent_docid"), u"");
    EXPECT_EQ(host_call(client, kOnActivate, browser_arg, document_arg, PRUint32(0)), NS_OK);
    EXPECT_NE(GetDocAttr(document, u"qvffagent_docid"), u"");
    EXPECT_EQ(host_call(client, kUninitialize, PRUint32(0)), NS_OK);
  }
  // The last reference: the component lets go of everything it took.
  EXPECT_EQ(host_release(client), 0u);
  EXPECT_EQ(count_of(browser.get()), browser_refs);
}

}  // namespace
