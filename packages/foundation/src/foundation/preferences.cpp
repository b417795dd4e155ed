#include "foundation/preferences.h"

#include <QSettings>

namespace foundation {

struct SettingsPreferences::Impl {
  std::mutex mutex;
  QSettings settings;

  Impl() : settings(QSettings::IniFormat, QSettings::UserScope, "Brannoc", "preferences") {}
  explicit Impl(const QString& path) : settings(path, QSettings::IniFormat) {}

  void commit(const std::string& key) {
    settings.sync();
    if (settings.status() != QSettings::NoError) {
      throw PreferencesError(PreferencesError::kUnwritable, "preferences: could not write " + key + " to " + settings.fileName().toStdString());
    }
  }
};

SettingsPreferences::SettingsPreferences() : _impl(new Impl) {}
SettingsPreferences::SettingsPreferences(const QString& filePath) : _impl(new Impl(filePath)) {}
SettingsPreferences::~SettingsPreferences() { delete _impl; }

std::optional<std::string> SettingsPreferences::getString(const std::string& key) {
  std::lock_guard lock(_impl->mutex);
  const QVariant value = _impl->settings.value(QString::fromStdString(key));
  if (_impl->settings.status() == QSettings::AccessError) {
    throw PreferencesError(PreferencesError::kUnreadable, "preferences: could not read " + _impl->settings.fileName().toStdString());
  }
  if (!value.isValid()) return std::nullopt;
  return value.toString().toStdString();
}

void SettingsPreferences::setString(const std::string& key, const std::string& value) {
  std::lock_guard lock(_impl->mutex);
  _impl->settings.setValue(QString::fromStdString(key), QString::fromStdString(value));
  _impl->commit(key);
}

void SettingsPreferences::remove(const std::string& key) {
  std::lock_guard lock(_impl->mutex);
  _impl->settings.remove(QString::fromStdString(key));
  _impl->commit(key);
}

Preferences& Preferences::system() {
  static SettingsPreferences preferences;
  return preferences;
}

std::optional<std::string> MemoryPreferences::getString(const std::string& key) {
  std::lock_guard lock(_mutex);
  const auto found = _values.find(key);
  if (found == _values.end()) return std::nullopt;
  return found->second;
}

void MemoryPreferences::setString(const std::string& key, const std::string& value) {
  std::lock_guard lock(_mutex);
  if (_failWrites) throw PreferencesError(PreferencesError::kUnwritable, "preferences: could not write " + key);
  _values[key] = value;
  ++_writes;
}

void MemoryPreferences::remove(const std::string& key) {
  std::lock_guard lock(_mutex);
  if (_failWrites) throw PreferencesError(PreferencesError::kUnwritable, "preferences: could not remove " + key);
  _values.erase(key);
}

void MemoryPreferences::setFailWrites(bool fail) {
  std::lock_guard lock(_mutex);
  _failWrites = fail;
}

int MemoryPreferences::writes() const {
  std::lock_guard lock(_mutex);
  return _writes;
}

}  // namespace foundation
