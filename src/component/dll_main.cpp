// The DLL's entry point. Attach does only what is safe under the loader lock: thread
// notifications are switched off and the tracer is armed (it is created by the first traced
// call). Detach stops every trace call first; on FreeLibrary (not at process end, when other
// threads are already gone and their locks may be held) the tracer is also destroyed, which
// closes its file or frees its console.
#include <windows.h>

#include "component/attach.h"
#include "tracecore/realtracer.h"
#include "tracecore/trace.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  switch (reason) {
    case DLL_PROCESS_ATTACH:
      ::DisableThreadLibraryCalls(instance);
      tracecore::arm_process_tracer();
      qvagentclient::on_process_attach(instance);
      break;
    case DLL_PROCESS_DETACH:
      qvagentclient::on_process_detach(reserved != nullptr);
      tracecore::shutdown();
      if (reserved == nullptr) tracecore::release_process_tracer();
      break;
    default:
      break;
  }
  return TRUE;
}
