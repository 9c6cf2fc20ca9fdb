// The console output of mode 4: lines go to a console screen buffer of 140 x 1024 characters,
// in colour, under the title "DBG [PID:xxxx]: <old title>". The process's own console is used
// when it has one; otherwise one is allocated (and freed again when the output ends).
#pragma once

#include <windows.h>

#include <string>

#include "platform/win32_raii.h"
#include "tracecore/text_output.h"

namespace tracecore {

// What the control handler does with a console event: beep, and whether the event is
// swallowed (the process is not ended by it).
struct console_ctrl_reaction_t {
  DWORD frequency = 0;
  DWORD milliseconds = 0;
  bool swallowed = false;
};
console_ctrl_reaction_t console_ctrl_reaction(DWORD ctrl_type) noexcept;

class outputstorageconsole_t final : public outputstoragetext_t {
 public:
  outputstorageconsole_t() = default;
  ~outputstorageconsole_t() override;

  static constexpr SHORT columns = 140;
  static constexpr SHORT lines = 1024;

  // The screen buffer lines are written to (nullptr before the first line).
  HANDLE screen() const noexcept { return screen_ ? screen_.get() : out_.get(); }

 protected:
  bool open() override;
  void emit(std::string_view line, int colour) override;
  std::string status_text(std::uint32_t status) override;

 private:
  platform::win32::unique_file out_;         // CONOUT$
  platform::win32::unique_handle screen_;    // our screen buffer
  bool allocated_ = false;
  bool handler_ = false;
};

}  // namespace tracecore
