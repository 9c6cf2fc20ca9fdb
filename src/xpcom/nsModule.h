// The registration record of a component library and the generic module and factory built
// from it. A library describes its classes in nsModuleComponentInfo entries, gathers them in
// one nsModuleInfo, and its module entry returns NS_NewGenericModule2(&info, result).
#pragma once

#include <cstdint>

#include "xpcom/nsIFactory.h"
#include "xpcom/nsIModule.h"

struct nsModuleComponentInfo;

// Creates an instance: outer object (must be null), interface, out result.
using NSConstructorProcPtr = nsresult (*)(nsISupports* outer, const nsIID& iid, void** result);
using NSRegisterSelfProcPtr = nsresult (*)(nsIComponentManager* manager, nsIFile* path, const char* loader,
                                           const char* type, const nsModuleComponentInfo* info);
using NSUnregisterSelfProcPtr = nsresult (*)(nsIComponentManager* manager, nsIFile* path, const char* loader,
                                             const nsModuleComponentInfo* info);
using NSFactoryDestructorProcPtr = void (*)();
using NSGetInterfacesProcPtr = nsresult (*)(PRUint32* count, nsIID*** array);
using NSGetLanguageHelperProcPtr = nsresult (*)(PRUint32 language, nsISupports** helper);
using nsModuleConstructorProc = nsresult (*)(nsIModule* self);
using nsModuleDestructorProc = void (*)(nsIModule* self);

struct nsModuleComponentInfo {
  const char* mDescription = nullptr;
  nsCID mCID;
  const char* mContractID = nullptr;
  NSConstructorProcPtr mConstructor = nullptr;
  NSRegisterSelfProcPtr mRegisterSelfProc = nullptr;
  NSUnregisterSelfProcPtr mUnregisterSelfProc = nullptr;
  NSFactoryDestructorProcPtr mFactoryDestructor = nullptr;
  NSGetInterfacesProcPtr mGetInterfacesProc = nullptr;
  NSGetLanguageHelperProcPtr mGetLanguageHelperProc = nullptr;
  void** mClassInfoGlobal = nullptr;
  PRUint32 mFlags = 0;
};

// The version of the nsModuleInfo layout below.
constexpr std::uint32_t NS_MODULEINFO_VERSION = 0x15000;

struct nsModuleInfo {
  std::uint32_t mVersion = NS_MODULEINFO_VERSION;
  const char* mModuleName = nullptr;
  const nsModuleComponentInfo* mComponents = nullptr;
  std::uint32_t mCount = 0;
  nsModuleConstructorProc mCtor = nullptr;
  nsModuleDestructorProc mDtor = nullptr;
};

// A module over `info` (which must outlive it), with one reference for *result.
// NS_ERROR_INVALID_ARG for a missing or mismatched record, NS_ERROR_OUT_OF_MEMORY.
nsresult NS_NewGenericModule2(const nsModuleInfo* info, nsIModule** result) noexcept;

// A factory that creates instances through info's constructor, with one reference for *result.
nsresult NS_NewGenericFactory(nsIFactory** result, const nsModuleComponentInfo* info) noexcept;

namespace xpcom {
// Generic modules and factories alive in this process (for leak checks in tests).
std::uint32_t live_generic_objects() noexcept;

// Held as a member by every object of the library's components: while one lives, a generic
// module answers CanUnload with no.
class component_lifetime_t {
 public:
  component_lifetime_t() noexcept;
  component_lifetime_t(const component_lifetime_t&) noexcept;
  component_lifetime_t& operator=(const component_lifetime_t&) noexcept { return *this; }
  ~component_lifetime_t();
};
std::uint32_t live_components() noexcept;
}  // namespace xpcom
