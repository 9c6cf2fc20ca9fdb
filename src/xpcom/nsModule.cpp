#include "xpcom/nsModule.h"

#include <atomic>
#include <memory>
#include <new>

#include "xpcom/single_interface.h"

namespace {

std::atomic<std::uint32_t> g_live{0};
// What keeps the library loaded: factory locks, factories that others hold beyond a module's
// own, and live objects of its components.
std::atomic<std::int32_t> g_locks{0};
std::atomic<std::uint32_t> g_factories{0};        // live generic factories
std::atomic<std::uint32_t> g_module_factories{0};  // of which held by a module as its own
std::atomic<std::uint32_t> g_components{0};

class generic_factory_t final : public xpcom::single_interface_t<generic_factory_t, nsIFactory> {
 public:
  explicit generic_factory_t(const nsModuleComponentInfo* info) noexcept : info_(info) {
    ++g_live;
    ++g_factories;
  }
  ~generic_factory_t() {
    if (info_->mFactoryDestructor) info_->mFactoryDestructor();
    --g_factories;
    --g_live;
  }

  NS_IMETHOD CreateInstance(nsISupports* outer, const nsIID& iid, void** result) override {
    if (!result) return NS_ERROR_NULL_POINTER;
    *result = nullptr;
    if (!info_->mConstructor) return NS_ERROR_FACTORY_NOT_REGISTERED;
    return info_->mConstructor(outer, iid, result);
  }
  NS_IMETHOD LockFactory(PRBool lock) override {
    if (lock) ++g_locks;
    else --g_locks;
    return NS_OK;
  }

 private:
  const nsModuleComponentInfo* info_;
};

class generic_module_t final : public xpcom::single_interface_t<generic_module_t, nsIModule> {
 public:
  explicit generic_module_t(const nsModuleInfo* info) noexcept
      : info_(info), factories_(new (std::nothrow) nsIFactory*[info->mCount ? info->mCount : 1]()) {
    ++g_live;
  }
  ~generic_module_t() {
    for (std::uint32_t i = 0; factories_ && i < info_->mCount; ++i) {
      if (!factories_[i]) continue;
      --g_module_factories;  // from here on, whoever still holds it keeps the library loaded
      factories_[i]->Release();
    }
    if (info_->mDtor) info_->mDtor(this);
    --g_live;
  }

  NS_IMETHOD GetClassObject(nsIComponentManager*, const nsCID& cid, const nsIID& iid, void** result) override {
    if (!result) return NS_ERROR_NULL_POINTER;
    *result = nullptr;
    for (std::uint32_t i = 0; i < info_->mCount; ++i) {
      const nsModuleComponentInfo& c = info_->mComponents[i];
      if (!(c.mCID == cid)) continue;
      // One factory per class, the module's own for as long as the module lives.
      if (factories_ && factories_[i]) return factories_[i]->QueryInterface(iid, result);
      nsIFactory* factory = nullptr;
      nsresult rv = NS_NewGenericFactory(&factory, &c);
      if (rv != NS_OK) return rv;
      rv = factory->QueryInterface(iid, result);
      if (factories_) {
        factories_[i] = factory;  // keeps the reference NS_NewGenericFactory gave
        ++g_module_factories;
      } else {
        factory->Release();
      }
      return rv;
    }
    return NS_ERROR_FACTORY_NOT_REGISTERED;
  }

  NS_IMETHOD RegisterSelf(nsIComponentManager* manager, nsIFile* location, const char* loader,
                          const char* type) override {
    nsresult result = NS_OK;
    for (std::uint32_t i = 0; i < info_->mCount; ++i) {
      const nsModuleComponentInfo& c = info_->mComponents[i];
      if (!c.mRegisterSelfProc) continue;
      nsresult rv = c.mRegisterSelfProc(manager, location, loader, type, &c);
      if (NS_FAILED(rv)) result = rv;  // the other classes are still registered
    }
    return result;
  }

  NS_IMETHOD UnregisterSelf(nsIComponentManager* manager, nsIFile* location, const char* loader) override {
    nsresult result = NS_OK;
    for (std::uint32_t i = 0; i < info_->mCount; ++i) {
      const nsModuleComponentInfo& c = info_->mComponents[i];
      if (!c.mUnregisterSelfProc) continue;
      nsresult rv = c.mUnregisterSelfProc(manager, location, loader, &c);
      if (NS_FAILED(rv)) result = rv;
    }
    return result;
  }

  // Yes only when nothing of the library is in use: no lock, no factory beyond the modules'
  // own (a host that keeps one is to lock it, as it always was), no live component object.
  // Unloading with any of them alive would leave objects pointing into unmapped code.
  NS_IMETHOD CanUnload(nsIComponentManager*, PRBool* result) override {
    if (!result) return NS_ERROR_NULL_POINTER;
    *result = PRBool(g_locks.load() <= 0 && g_factories.load() <= g_module_factories.load() &&
                     g_components.load() == 0);
    return NS_OK;
  }

  nsresult start() noexcept { return info_->mCtor ? info_->mCtor(this) : NS_OK; }

 private:
  const nsModuleInfo* info_;
  std::unique_ptr<nsIFactory*[]> factories_;  // by class; null without memory (then none is kept)
};

}  // namespace

nsresult NS_NewGenericFactory(nsIFactory** result, const nsModuleComponentInfo* info) noexcept {
  if (!result) return NS_ERROR_NULL_POINTER;
  *result = nullptr;
  if (!info) return NS_ERROR_INVALID_ARG;
  auto* f = new (std::nothrow) generic_factory_t(info);
  if (!f) return NS_ERROR_OUT_OF_MEMORY;
  f->AddRef();
  *result = f;
  return NS_OK;
}

nsresult NS_NewGenericModule2(const nsModuleInfo* info, nsIModule** result) noexcept {
  if (!result) return NS_ERROR_NULL_POINTER;
  *result = nullptr;
  if (!info || info->mVersion != NS_MODULEINFO_VERSION || (info->mCount && !info->mComponents))
    return NS_ERROR_INVALID_ARG;
  auto* m = new (std::nothrow) generic_module_t(info);
  if (!m) return NS_ERROR_OUT_OF_MEMORY;
  m->AddRef();
  nsresult rv = m->start();
  if (NS_FAILED(rv)) {
    m->Release();
    return rv;
  }
  *result = m;
  return NS_OK;
}

namespace xpcom {
std::uint32_t live_generic_objects() noexcept { return g_live.load(); }

component_lifetime_t::component_lifetime_t() noexcept { ++g_components; }
component_lifetime_t::component_lifetime_t(const component_lifetime_t&) noexcept { ++g_components; }
component_lifetime_t::~component_lifetime_t() { --g_components; }
std::uint32_t live_components() noexcept { return g_components.load(); }
}  // namespace xpcom
