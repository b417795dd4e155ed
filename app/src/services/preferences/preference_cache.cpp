/*
 * Answers preference reads from a map and asks the store only for keys the map lacks. Writes and
 * removals change the map first, so it already has the new state if the store throws.
 */
#include "services/preferences/preference_cache.h"

#include <exception>
#include <utility>

#include <QtGlobal>

#include "services/process/accessor_install.h"

namespace services {

PreferenceCache::PreferenceCache(foundation::Preferences& store, foundation::Logger& log) : _store(store), _log(log) {}

namespace {

PreferenceCache* installedCache = nullptr;

}  // namespace

PreferenceCache* installPreferenceCache(PreferenceCache* cache) { return std::exchange(installedCache, cache); }

PreferenceCache& PreferenceCache::instance() {
  if (!installedCache) qFatal("PreferenceCache: none installed by the program");
  return *installedCache;
}

std::optional<std::string> PreferenceCache::getString(const std::string& key) {
  if (auto it = _values.find(key); it != _values.end()) return it->second;
  std::optional<std::string> value;
  try {
    value = _store.getString(key);
  } catch (const std::exception& e) {
    _log.w("preferences: cannot read \"" + key + "\"", e.what());
    return std::nullopt;  // not cached: the next read tries the store again
  }
  // An absent key is remembered as none, so it is not looked up in the store again.
  _values[key] = value;
  return value;
}

void PreferenceCache::setString(const std::string& key, const std::string& value) {
  _values[key] = value;
  _store.setString(key, value);
}

void PreferenceCache::remove(const std::string& key) {
  // Marked as none instead of erased: if the store fails to remove the key, an erased entry would
  // let the next read bring the old value back.
  _values[key] = std::nullopt;
  _store.remove(key);
}

}  // namespace services
