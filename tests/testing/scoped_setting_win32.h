// A product setting (in the settings store that tools/qvoset writes) set for a test's lifetime;
// the value it had, or its absence, comes back when the object goes.
//
//   const qvtest::scoped_setting_t prompt(L"show_training_prompt", L"1");
#pragma once

#include <windows.h>

#include <string>
#include <utility>

#include "qvoset/settings_store_win32.h"

namespace qvtest {

class scoped_setting_t {
 public:
  scoped_setting_t(std::wstring name, const std::wstring& value) : name_(std::move(name)) {
    had_ = SUCCEEDED(qvoset::read_setting(name_, old_));
    qvoset::write_setting(name_, value);
  }
  ~scoped_setting_t() { had_ ? qvoset::write_setting(name_, old_) : qvoset::remove_setting(name_); }
  scoped_setting_t(const scoped_setting_t&) = delete;
  scoped_setting_t& operator=(const scoped_setting_t&) = delete;

 private:
  std::wstring name_;
  std::wstring old_;
  bool had_ = false;
};

}  // namespace qvtest
