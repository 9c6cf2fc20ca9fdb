// The debugger output of mode 5: every finished line goes to OutputDebugStringW.
#pragma once

#include "tracecore/text_output.h"

namespace tracecore {

class outputstorageide_t final : public outputstoragetext_t {
 protected:
  bool open() override { return true; }
  void emit(std::string_view line, int colour) override;
  std::string status_text(std::uint32_t status) override;
};

// The system's message text for a status with its line breaks removed ("" when it has none).
std::string system_status_text(std::uint32_t status);

}  // namespace tracecore
