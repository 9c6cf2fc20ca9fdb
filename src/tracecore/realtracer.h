// The registry-driven tracer of the component. One instance per process, created by the first
// enter() after arm_process_tracer(): it reads the settings, installs the output of the mode
// they select, and re-reads them at most once per refresh period (30 s in the product), on the
// next enter() after the period. A changed mode replaces the output; a switch that has run out
// is deleted and the component's trace files are marked for deletion at the next restart. That
// clean-up runs once per tracer: a switch that cannot be deleted (a standard user cannot write
// under HKEY_LOCAL_MACHINE) stays expired, and repeating the clean-up at every refresh would
// only cost the browser's thread the wait for the clean-up mutex and a walk of the files again.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

#include "tracecore/trace.h"
#include "tracecore/trace_settings.h"

namespace tracecore {

struct realtracer_options_t {
  std::wstring module_name{module_file_name};  // the name trace-file names carry
  std::uint32_t refresh_ms = 30000;             // settings are re-read at most this often
  // Deletes the expired switch and says whether it did; nullptr: the registry value.
  bool (*delete_switch)() = nullptr;
};

class realtracer_t final : public tracer_t {
 public:
  using options_t = realtracer_options_t;

  explicit realtracer_t(options_t options = {});
  ~realtracer_t() override;
  realtracer_t(const realtracer_t&) = delete;
  realtracer_t& operator=(const realtracer_t&) = delete;

  std::filesystem::path tracefile_path(bool with_pid) override;
  // Reads the switch; when it is present but no longer on, deletes it and marks the trace
  // files for deletion (whether or not a refresh did so before). Returns whether it deleted
  // the switch.
  bool expire() override;
  // The output mode in force.
  int mode() override;

  // Re-reads the settings now and switches the output when the mode changed; runs the clean-up
  // of an expired switch the first time it finds one.
  void refresh();
  // How often the clean-up of an expired switch has run.
  int cleanups() const noexcept { return cleanups_; }

  const options_t& options() const noexcept { return options_; }

 private:
  std::unique_ptr<outputstorageinterface_t> make_output(int mode);
  bool expire_now();
  void mark_tracefiles_for_deletion();

  options_t options_;
  std::mutex guard_;  // one refresh at a time
  int mode_ = 0;      // 0 until the first refresh installed an output
  int cleanups_ = 0;  // clean-ups run (under guard_)
};

// Name of the system-wide mutex under which trace files are marked for deletion.
constexpr const wchar_t* tracefile_cleanup_mutex = L"{32FA2EA5-DF93-459d-8F49-C1DC80404214}";

// Makes the next enter() create the process-wide tracer with these options. Cheap and safe
// under the loader lock: nothing is read or created here.
void arm_process_tracer(realtracer_t::options_t options = {}) noexcept;
// The process-wide tracer, or nullptr before its first use.
realtracer_t* process_tracer() noexcept;
// Destroys the process-wide tracer (closing its file, freeing its console) and disarms it.
void release_process_tracer() noexcept;

}  // namespace tracecore
