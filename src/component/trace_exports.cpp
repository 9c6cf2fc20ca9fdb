// The three exported functions with which a configuration tool reads and sets the component's
// trace categories. C calling convention; nothing escapes them.
#include "tracecore/trace_config.h"

extern "C" {

int get_lastknownversion() { return tracecore::last_known_version; }

const char* gettraceinfo() { return tracecore::gettraceinfo_text(); }

int settraceinfo(const char* text) { return tracecore::settraceinfo_apply(text); }

}  // extern "C"
