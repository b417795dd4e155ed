#pragma once

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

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

// Sets the process's time zone for its lifetime (tzset), then puts the old
// one back. `available()` is false when the zone data is missing.
class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const char* zone) {
    if (const char* old = std::getenv("TZ")) _old = old;
    _available = std::filesystem::exists(std::string("/usr/share/zoneinfo/") + zone);
    setenv("TZ", zone, 1);
    tzset();
  }
  ~ScopedTimeZone() {
    if (_old) {
      setenv("TZ", _old->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }
  ScopedTimeZone(const ScopedTimeZone&) = delete;
  ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;
  bool available() const { return _available; }

 private:
  std::optional<std::string> _old;
  bool _available = false;
};

// The night summer time ends in Stockholm: 02:50 +02:00 (00:50 UTC), and
// twenty minutes later 02:10 +01:00 (01:10 UTC). As text the later one sorts
// first.
inline shared_kernel::DateTime beforeTheClocksGoBack() { return shared_kernel::DateTime::utc(2025, 10, 26, 0, 50); }
inline shared_kernel::DateTime afterTheClocksGoBack() { return shared_kernel::DateTime::utc(2025, 10, 26, 1, 10); }

}  // namespace local_db_testing
