// The process-wide objects of this test program, made once for all its tests.
#include "testing/process_wide_environment.h"

namespace {

[[maybe_unused]] ::testing::Environment* const processWide =
    ::testing::AddGlobalTestEnvironment(new testing_support::ProcessWideEnvironment<>);

}  // namespace
