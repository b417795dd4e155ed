#pragma once

#include <QTest>

#include "database_fixture.h"
#include "foundation/data_protection.h"
#include "testing/manual_clock.h"

namespace local_db_testing {

// A database in a temp folder with a manual clock and a data-protection
// service over a key file of its own.
class DaoTest : public DatabaseTest {
 protected:
  testing_support::ManualClock clock{shared_kernel::DateTime::utc(2025, 3, 1, 8)};
  foundation::KeyFileDataProtection protection{dir.file("keys/data-protection.key")};

  template <typename T>
  T await(QCoro::Task<T> task) {
    return testing_support::runTask(std::move(task));
  }

  // Waits until the watch has delivered more than `seen` results.
  static void waitForEmission(const local_db::QueryWatchBase& watch, int seen) {
    ASSERT_TRUE(QTest::qWaitFor([&] { return watch.emissions() > seen; }, 5000)) << "no emission";
  }
};

}  // namespace local_db_testing
