#pragma once

#include <map>
#include <optional>
#include <string>

#include "foundation/logger.h"
#include "foundation/preferences.h"

namespace services {

// The program's preference store behind one cache: every value read once
// from the store is kept in memory, later reads come from memory, and a
// write goes to memory and to the store. A store that cannot be read counts
// as holding nothing (reads never throw). A write the store refuses keeps
// the value in memory for this run and throws the store's PreferencesError
// to the caller, which decides whether to try again and how to report it.
class PreferenceCache final : public foundation::Preferences {
 public:
  explicit PreferenceCache(foundation::Preferences& store, foundation::Logger& log = foundation::logger());

  // The one the composition root installed (services::ProcessWide).
  static PreferenceCache& instance();

  std::optional<std::string> getString(const std::string& key) override;
  void setString(const std::string& key, const std::string& value) override;
  void remove(const std::string& key) override;

 private:
  foundation::Preferences& _store;
  foundation::Logger& _log;
  // A key present with none: known to be absent.
  std::map<std::string, std::optional<std::string>> _values;
};

}  // namespace services
