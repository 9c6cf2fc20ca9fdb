/*
 * Implements the get and set trace-info exports using the category-text builder, the settraceinfo
 * parser and the registry mask value. Both functions run under one mutex. That mutex also guards
 * the cached listing text and the mask that was in force before the last successful write, which
 * the restore switch returns to.
 */
#include "tracecore/trace_config.h"

#include <mutex>
#include <optional>
#include <string>

#include "tracecore/trace.h"
#include "tracecore/trace_info.h"
#include "tracecore/trace_registry_win32.h"
#include "tracecore/trace_settings.h"

namespace tracecore {

namespace {

std::mutex g_config_guard;
std::string* g_info_text = nullptr;                 // lives until the process ends
std::optional<std::uint32_t> g_previous_mask;       // in force before the last change

}  // namespace

const char* gettraceinfo_text() noexcept {
  QV_SCOPE("gettraceinfo");
  try {
    std::lock_guard lock(g_config_guard);
    // The same string is reassigned on each call, so the pointer handed out by the previous call
    // is only good until this one.
    if (!g_info_text) g_info_text = new std::string;
    *g_info_text = traceinfo_text(component_name);
    return g_info_text->c_str();
  } catch (...) {
    return "";
  }
}

int settraceinfo_apply(const char* text) noexcept {
  QV_SCOPE("settraceinfo");
  try {
    std::lock_guard lock(g_config_guard);
    std::string_view request_text = text ? text : "";
    settrace_request_t request = parse_settraceinfo(request_text, component_name);
    // A mask that cannot be read counts as 0.
    std::uint32_t current = registry::read_mask().value_or(0);
    if (request.unknown_tokens)
      QV_TRACE("%u unknown categories ignored in \"%.*s\"", unsigned(request.unknown_tokens),
               int(request_text.size() > 300 ? 300 : request_text.size()), request_text.data());
    mask_change_t change = apply_settrace(request, current, g_previous_mask);
    if (!change.write) {
      QV_TRACE("nothing for %.*s; mask 0x%08X", int(component_name.size()), component_name.data(),
               unsigned(current));
      return change.result;
    }
    LONG err = registry::write_mask(change.mask);
    if (err != ERROR_SUCCESS) {
      QV_TRACE_ERROR("cannot write the category mask", status_from_last_error(std::uint32_t(err)));
      return int(current);
    }
    // This is recorded only after the registry write succeeds, so restore goes back to the mask in
    // force before this change. A failed write leaves both this value and the process mask
    // unchanged.
    g_previous_mask = current;
    set_mask(change.mask);
    QV_TRACE("mask 0x%08X (was 0x%08X)", unsigned(change.mask), unsigned(current));
    return change.result;
  } catch (...) {
    return 0;
  }
}

}  // namespace tracecore
