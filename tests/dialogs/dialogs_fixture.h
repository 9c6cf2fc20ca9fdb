// The dialogs' tests run the real dialogs from this program's own copy of the language
// resources (as the component holds them from Windows Vista on), with settings in memory and
// the trace captured.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <memory>

#include "dialogs/dialog_support_win32.h"
#include "testing/memory_settings.h"
#include "dialogs/dialog_driver.h"
#include "tracecore/test_sink.h"

namespace qvtest {

class dialogs_test_t : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(register_dialog_class(modules.dialogs));
    trace = std::make_unique<tracecore::testing::capture_t>();
  }
  void TearDown() override { trace.reset(); }

  dialogs::resource_modules_t modules{::GetModuleHandleW(nullptr), ::GetModuleHandleW(nullptr)};
  memory_settings_t settings;
  std::unique_ptr<tracecore::testing::capture_t> trace;
};

}  // namespace qvtest
