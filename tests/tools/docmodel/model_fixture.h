// Base fixture of the DOM tests: every model object must be gone when a test ends.
#pragma once

#include <gtest/gtest.h>

#include "docmodel/page.h"

namespace dom_test {

class model_test_t : public ::testing::Test {
 protected:
  void SetUp() override { live_before_ = docmodel::live_objects(); }
  void TearDown() override {
    EXPECT_EQ(docmodel::live_objects(), live_before_) << "model objects leaked (a reference was not released)";
  }

 private:
  std::uint64_t live_before_ = 0;
};

}  // namespace dom_test
