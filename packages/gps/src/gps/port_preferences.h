#pragma once

#include <optional>
#include <string>

namespace gps {

// The few preference-store operations the GPS port settings need. Any
// method may throw (std::exception) when the store fails.
class PortPreferences {
 public:
  virtual ~PortPreferences() = default;

  virtual std::optional<std::string> getString(const std::string& key) = 0;
  virtual std::optional<int> getInt(const std::string& key) = 0;
  virtual void setString(const std::string& key, const std::string& value) = 0;
  virtual void setInt(const std::string& key, int value) = 0;
  virtual void remove(const std::string& key) = 0;
};

}  // namespace gps
