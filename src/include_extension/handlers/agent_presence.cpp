#include "include_extension/handlers/agent_presence.h"

#include "tracecore/levels.h"
#include "include_extension/dom/status_check.h"
#include "tracecore/trace.h"

QV_TRACE_SOURCE("include_extension/ExtensionImpl.cpp");

namespace qvext::handlers {

void agent_presence_t::on_agent_version(const ffactions::version_notice_t& notice) {
  // Compared as signed numbers: a negative version is below any valid one.
  if (notice.version < kLowestAgentVersion) {
    present_ = false;
    QV_TRACE(QV_LEVEL(04) "Invalid version. current version = %x, agent version = %x", unsigned(kLowestAgentVersion),
             unsigned(notice.version));
  } else {
    present_ = true;
    QV_TRACE(QV_LEVEL(09) "QVIntrn::onqvagentversion version is OK");
  }
}

}  // namespace qvext::handlers
