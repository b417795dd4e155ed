#pragma once

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>

namespace testing_support {

// Sets the process's time zone for its lifetime (TZ and tzset), then puts
// the old one back. `available()` is false when the zone data is missing.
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

}  // namespace testing_support
