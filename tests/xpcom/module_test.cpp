/*
 * Tests the generic module and factory built from a static nsModuleInfo table.
 * NS_NewGenericModule2 makes an nsIModule, whose GetClassObject hands out an nsIFactory for a
 * registered class ID, and that factory's CreateInstance calls the table's construct function. It
 * also tests CanUnload, which has to report PR_FALSE while anything of the library is still alive:
 * a locked factory, a component_lifetime_t, or a factory other than the module's own. The fixture
 * checks after each test that neither counted objects nor the library's generic objects remain, so
 * a leaked module or factory fails in TearDown.
 */
#include <gtest/gtest.h>

#include <functional>

#include "test_object.h"
#include "xpcom/nsModule.h"

namespace {

using xpcom_test::counted_t;
using xpcom_test::g_live_objects;

constexpr nsCID kClass = NS_IID("{3F2C8C9A-01BF-4EBE-8A8F-2CDE64414BEB}");
int g_constructed = 0;

// Constructor named by the component table. It holds the new object at 1 reference while querying:
// on success QueryInterface raises it to 2 and Release leaves 1, owned by result; on failure it
// stays at 1 and Release brings it to 0 and deletes it, so a refused interface leaves nothing
// alive.
nsresult construct(nsISupports* outer, const nsIID& iid, void** result) {
  *result = nullptr;
  if (outer) return NS_ERROR_NO_AGGREGATION;
  auto* obj = new counted_t;
  ++g_constructed;
  obj->AddRef();
  nsresult rv = obj->QueryInterface(iid, result);
  obj->Release();
  return rv;
}

const nsModuleComponentInfo kComponents[] = {
    {"test component", kClass, "@example.test/component;1", construct},
};
// The component count of 1 matches the single entry of kComponents.
const nsModuleInfo kModule = {NS_MODULEINFO_VERSION, "TestModule", kComponents, 1, nullptr, nullptr};

class Module : public ::testing::Test {
 protected:
  void TearDown() override {
    EXPECT_EQ(g_live_objects, 0);
    EXPECT_EQ(xpcom::live_generic_objects(), 0u);
  }
};

TEST_F(Module, ClassObjectCreatesInstancesByInterface) {
  nsCOMPtr<nsIModule> module;
  ASSERT_EQ(NS_NewGenericModule2(&kModule, getter_AddRefs(module)), NS_OK);
  nsCOMPtr<nsIFactory> factory;
  ASSERT_EQ(module->GetClassObject(nullptr, kClass, nsIFactory::kIID, getter_AddRefs(factory)), NS_OK);
  ASSERT_TRUE(factory);

  nsCOMPtr<nsIInterfaceRequestor> obj;
  EXPECT_EQ(factory->CreateInstance(nullptr, nsIInterfaceRequestor::kIID, getter_AddRefs(obj)), NS_OK);
  EXPECT_TRUE(obj);

  // An interface the object does not have: nothing survives the attempt.
  int before = g_live_objects;
  nsCOMPtr<nsIFactory> wrong;
  // construct creates the object and then deletes it again, so the live count is unchanged and the
  // out pointer stays null.
  EXPECT_EQ(factory->CreateInstance(nullptr, nsIFactory::kIID, getter_AddRefs(wrong)), NS_ERROR_NO_INTERFACE);
  EXPECT_EQ(wrong.get(), nullptr);
  EXPECT_EQ(g_live_objects, before);

  nsCOMPtr<nsISupports> aggregated;
  // A non-null outer object asks for aggregation, which construct refuses before it creates
  // anything.
  EXPECT_EQ(factory->CreateInstance(obj, nsISupports::kIID, getter_AddRefs(aggregated)), NS_ERROR_NO_AGGREGATION);
  EXPECT_EQ(aggregated.get(), nullptr);
}

TEST_F(Module, UnknownClassAndBadRecords) {
  nsCOMPtr<nsIModule> module;
  ASSERT_EQ(NS_NewGenericModule2(&kModule, getter_AddRefs(module)), NS_OK);
  nsCOMPtr<nsIFactory> factory;
  // nsISupports::kIID is used here as a class ID that no component registers.
  EXPECT_EQ(module->GetClassObject(nullptr, nsISupports::kIID, nsIFactory::kIID, getter_AddRefs(factory)),
            NS_ERROR_FACTORY_NOT_REGISTERED);
  EXPECT_EQ(factory.get(), nullptr);

  nsCOMPtr<nsIModule> as_module;
  EXPECT_EQ(module->QueryInterface(nsIModule::kIID, getter_AddRefs(as_module)), NS_OK);
  nsCOMPtr<nsIFactory> not_a_factory;
  EXPECT_EQ(module->QueryInterface(nsIFactory::kIID, getter_AddRefs(not_a_factory)), NS_ERROR_NO_INTERFACE);

  nsModuleInfo old = kModule;
  old.mVersion = 0x10000;
  // raw starts as a non-null value so that the check below shows the out pointer is cleared on
  // failure.
  nsIModule* raw = reinterpret_cast<nsIModule*>(1);
  EXPECT_EQ(NS_NewGenericModule2(&old, &raw), NS_ERROR_INVALID_ARG);
  EXPECT_EQ(raw, nullptr);
}

TEST_F(Module, CanUnloadOnlyWhileNoFactoryIsLocked) {
  nsCOMPtr<nsIModule> module;
  ASSERT_EQ(NS_NewGenericModule2(&kModule, getter_AddRefs(module)), NS_OK);
  nsCOMPtr<nsIFactory> factory;
  ASSERT_EQ(module->GetClassObject(nullptr, kClass, nsIFactory::kIID, getter_AddRefs(factory)), NS_OK);
  // can starts as -1, neither PR_TRUE nor PR_FALSE, so each check shows that CanUnload wrote it.
  PRBool can = -1;
  ASSERT_EQ(factory->LockFactory(PR_TRUE), NS_OK);
  EXPECT_EQ(module->CanUnload(nullptr, &can), NS_OK);
  EXPECT_EQ(can, PR_FALSE);
  ASSERT_EQ(factory->LockFactory(PR_FALSE), NS_OK);
  EXPECT_EQ(module->CanUnload(nullptr, &can), NS_OK);
  EXPECT_EQ(can, PR_TRUE);
  // RegisterSelf succeeds even with null and empty arguments.
  EXPECT_EQ(module->RegisterSelf(nullptr, nullptr, "", ""), NS_OK);
}

// Nothing of the library may be alive when the module allows unloading: components (which
// hold a component_lifetime_t), factories beyond the modules' own, locks.
TEST_F(Module, CanUnloadOnlyWhenNoComponentOrForeignFactoryLives) {
  nsCOMPtr<nsIModule> module;
  ASSERT_EQ(NS_NewGenericModule2(&kModule, getter_AddRefs(module)), NS_OK);
  auto can_unload = [&] {
    PRBool can = -1;
    EXPECT_EQ(module->CanUnload(nullptr, &can), NS_OK);
    return can;
  };
  struct row_t {
    const char* what;
    std::function<std::function<void()>()> hold;  // takes something alive, returns its release
  } rows[] = {
      {"a live component object",
       [] {
         auto* component = new xpcom::component_lifetime_t;
         return std::function<void()>([component] { delete component; });
       }},
      {"a copy of a component object",
       [] {
         auto* original = new xpcom::component_lifetime_t;
         // The copy has to count as a live component in its own right: once the original is
         // deleted, it alone must keep CanUnload at PR_FALSE.
         auto* copy = new xpcom::component_lifetime_t(*original);
         delete original;
         return std::function<void()>([copy] { delete copy; });
       }},
      {"a factory made outside any module",
       [] {
         nsIFactory* factory = nullptr;
         EXPECT_EQ(NS_NewGenericFactory(&factory, &kComponents[0]), NS_OK);
         return std::function<void()>([factory] { factory->Release(); });
       }},
      {"a factory outliving its module",
       [] {
         nsCOMPtr<nsIModule> other;
         EXPECT_EQ(NS_NewGenericModule2(&kModule, getter_AddRefs(other)), NS_OK);
         nsIFactory* factory = nullptr;
         // other goes out of scope when this lambda returns, so the factory outlives the module
         // that made it.
         EXPECT_EQ(other->GetClassObject(nullptr, kClass, nsIFactory::kIID, reinterpret_cast<void**>(&factory)), NS_OK);
         return std::function<void()>([factory] { factory->Release(); });
       }},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    // An ASSERT rather than an EXPECT, so that a row whose release did not restore the unloadable
    // state stops the loop instead of spoiling the later rows.
    ASSERT_EQ(can_unload(), PR_TRUE);
    auto release = r.hold();
    EXPECT_EQ(can_unload(), PR_FALSE);
    release();
    EXPECT_EQ(can_unload(), PR_TRUE);
  }
  // The module's own factory, however often it is asked for, keeps nothing loaded.
  nsCOMPtr<nsIFactory> a, b;
  ASSERT_EQ(module->GetClassObject(nullptr, kClass, nsIFactory::kIID, getter_AddRefs(a)), NS_OK);
  ASSERT_EQ(module->GetClassObject(nullptr, kClass, nsIFactory::kIID, getter_AddRefs(b)), NS_OK);
  // Both requests return the same factory object, and holding it still allows unloading.
  EXPECT_EQ(a.get(), b.get());
  EXPECT_EQ(can_unload(), PR_TRUE);
}

}  // namespace
