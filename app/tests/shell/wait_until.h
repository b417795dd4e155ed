#pragma once

#include <chrono>
#include <functional>

#include <QTest>

namespace shell_test {

// Runs the event loop until `condition` holds or `bound` has passed;
// whether it holds.
inline bool waitUntil(const std::function<bool()>& condition,
                      std::chrono::milliseconds bound = std::chrono::seconds(30)) {
  return QTest::qWaitFor(condition, static_cast<int>(bound.count()));
}

}  // namespace shell_test
