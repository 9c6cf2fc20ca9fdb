// The settings store of QvoSet.dll emptied for a test and given back its settings afterwards.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "qvoset/settings_store_win32.h"

namespace agent_settings::testing {

class settings_store_fixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(qvoset::list_settings(saved_), S_OK);
    ASSERT_EQ(qvoset::remove_all_settings(), S_OK);
  }
  void TearDown() override {
    EXPECT_EQ(qvoset::remove_all_settings(), S_OK);
    for (const auto& [name, value] : saved_) EXPECT_EQ(qvoset::write_setting(name, value), S_OK);
  }

 private:
  std::vector<std::pair<std::wstring, std::wstring>> saved_;
};

}  // namespace agent_settings::testing
