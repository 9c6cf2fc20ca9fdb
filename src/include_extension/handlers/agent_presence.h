// Whether the component may act for the browser window: an Agent window was found when the
// window started, and the Agent's version notice (notice 2) did not name a version below the
// one the component needs. The browser's document methods do nothing while it is off.
#pragma once

#include <cstdint>

#include "agent/storage/message_records.h"

namespace qvext::handlers {

// The version the component needs of the Agent; an older one turns the document methods off.
inline constexpr std::int32_t kLowestAgentVersion = 0x4300;

class agent_presence_t {
 public:
  bool present() const noexcept { return present_; }
  void set_present(bool present) noexcept { present_ = present; }

  void on_agent_version(const ffactions::version_notice_t& notice);

 private:
  bool present_ = false;
};

}  // namespace qvext::handlers
