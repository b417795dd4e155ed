#pragma once

// The program's process-wide objects (the error reporter, the carried files'
// folder, the preference cache, the language and its texts, the lightweight
// mode; in a test program of the user interface also the interface's own:
// ui::ProcessWideUi) for a whole test program, as brannoc's composition root
// makes them: made once the application object exists, in the order given,
// gone in the reverse order before it. Tests reach them through their
// accessors as the program's parts do. A test program registers it once, in
// a source of its own:
//
//   [[maybe_unused]] ::testing::Environment* const processWide =
//       ::testing::AddGlobalTestEnvironment(new testing_support::ProcessWideEnvironment<>);
//
// Header only: the test programs that register it link the application's core
// (and, with ui::ProcessWideUi, its user interface).

#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "services/process/process_wide.h"

namespace testing_support {

template <typename... MoreObjects>
class ProcessWideEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    _objects.push_back(std::make_shared<services::ProcessWide>());
    (_objects.push_back(std::make_shared<MoreObjects>()), ...);
  }
  void TearDown() override {
    while (!_objects.empty()) _objects.pop_back();
  }

 private:
  std::vector<std::shared_ptr<void>> _objects;
};

}  // namespace testing_support
