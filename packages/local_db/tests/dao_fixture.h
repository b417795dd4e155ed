#pragma once

#include <QTest>

#include "database_fixture.h"
#include "foundation/data_protection.h"
#include "testing/manual_clock.h"
#include "testing/scoped_time_zone.h"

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
    ASSERT_TRUE(QTest::qWaitFor([&] { return watch.emissions() > seen; }, 30000)) << "no emission";
  }
};

using testing_support::ScopedTimeZone;

// The night summer time ends in Stockholm: 02:50 +02:00 (00:50 UTC), and
// twenty minutes later 02:10 +01:00 (01:10 UTC). As text the later one sorts
// first.
inline shared_kernel::DateTime beforeTheClocksGoBack() { return shared_kernel::DateTime::utc(2025, 10, 26, 0, 50); }
inline shared_kernel::DateTime afterTheClocksGoBack() { return shared_kernel::DateTime::utc(2025, 10, 26, 1, 10); }

}  // namespace local_db_testing
