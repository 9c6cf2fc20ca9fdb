// tracedemo: a traced Windows program for the demo. It loads the component DLL by path, reads
// and sets the trace categories through the DLL's exports (as a configuration tool does), and
// then traces some work of its own through the same tracer code, so that the demo can show
// both trace files decoded.
//
//   tracedemo DLL-PATH
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <thread>

#include "platform/win32_raii.h"
#include "tracecore/realtracer.h"
#include "tracecore/trace.h"

namespace {

template <class F>
F export_of(HMODULE m, const char* name) {
  return reinterpret_cast<F>(reinterpret_cast<void*>(::GetProcAddress(m, name)));
}

// Records from a second thread carry that thread's ID and its own function stack.
void worker(int id) {
  QV_SCOPE("tracedemo::worker");
  QV_TRACE("worker %d: a record from another thread", id);
  QV_TRACE_CAT(tracecore::cat_formmatch, "category 0x%08X is on: this line is written",
               unsigned(tracecore::cat_formmatch));
  QV_TRACE("done");
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: tracedemo DLL-PATH\n");
    return 2;
  }
  platform::win32::unique_module dll(::LoadLibraryW(argv[1]));
  if (!dll) {
    std::fprintf(stderr, "tracedemo: cannot load %ls (error %lu)\n", argv[1], ::GetLastError());
    return 1;
  }
  auto version = export_of<int (*)()>(dll.get(), "get_lastknownversion");
  auto info = export_of<const char* (*)()>(dll.get(), "gettraceinfo");
  auto set = export_of<int (*)(const char*)>(dll.get(), "settraceinfo");
  if (!version || !info || !set) {
    std::fprintf(stderr, "tracedemo: the DLL lacks the trace exports\n");
    return 1;
  }
  std::printf("get_lastknownversion() = %d\n", version());
  std::printf("gettraceinfo() =\n%s", info());
  const char* request = "qvffcli=IE: detection|IE: form match";
  std::printf("settraceinfo(\"%s\") = 0x%08X\n", request, unsigned(set(request)));
  dll.reset();  // unloading closes the DLL's trace file

  // This program's own records, under its own name.
  tracecore::arm_process_tracer({L"tracedemo.exe", 30000});
  {
    QV_SCOPE("tracedemo::main");
    QV_TRACE("an ordinary record with %d arguments: %s", 2, "formatted");
    QV_TRACE_CAT(tracecore::cat_detection, "'`I0A`'a line the console draws in colour 10");
    QV_TRACE_CAT(tracecore::cat_cache, "not shown: the cache category is off");
    std::thread second(worker, 7);
    second.join();
    ::SetLastError(ERROR_FILE_NOT_FOUND);
    tracecore::error_lasterror("an error record with the thread's last error");
    ::Sleep(1100);  // a new second: a new time stamp
    QV_TRACE("done");
  }
  tracecore::release_process_tracer();
  return 0;
}
