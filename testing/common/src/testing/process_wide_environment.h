#pragma once

// The program's process-wide objects (the preference cache, the language and
// its texts, the lightweight mode) for a whole test program, as brannoc's
// composition root makes them: made once the application object exists, gone
// before it. Tests reach them through their accessors as the program's parts
// do. A test program registers it once, in a source of its own:
//
//   [[maybe_unused]] ::testing::Environment* const processWide =
//       ::testing::AddGlobalTestEnvironment(new testing_support::ProcessWideEnvironment);
//
// Header only: the test programs that register it link the application's core.

#include <memory>

#include <gtest/gtest.h>

#include "services/process_wide.h"

namespace testing_support {

class ProcessWideEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { _objects = std::make_unique<services::ProcessWide>(); }
  void TearDown() override { _objects.reset(); }

 private:
  std::unique_ptr<services::ProcessWide> _objects;
};

}  // namespace testing_support
