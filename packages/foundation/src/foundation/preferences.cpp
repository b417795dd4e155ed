#include "foundation/preferences.h"

#include <memory>

#include <QFile>
#include <QFileInfo>
#include <QSettings>

namespace foundation {

struct SettingsPreferences::Impl {
  std::mutex mutex;
  Logger& log;
  QString path;
  std::unique_ptr<QSettings> settings;
  // The file held bytes that could not be read at load. Its bytes are kept
  // in a copy beside it (`copied`) before the first write replaces it.
  bool unreadable = false;
  bool copied = false;
  // The unreadable file's bytes as they were at load.
  QByteArray unreadableBytes;

  Impl(Logger& logger, std::unique_ptr<QSettings> opened) : log(logger), settings(std::move(opened)) {
    path = settings->fileName();
    (void)settings->allKeys();  // loads the file now, so a bad file is reported once, here
    if (settings->status() == QSettings::FormatError) {
      unreadable = true;
      if (QFile file(path); file.open(QIODevice::ReadOnly)) unreadableBytes = file.readAll();
      log.w("preferences: " + path.toStdString() +
            " is not a readable preferences file; what could be read of it is used, and its bytes are copied to " +
            path.toStdString() + ".unreadable before it is next written");
    }
  }

  // Keeps the unreadable file's bytes in "<file>.unreadable" (or a free
  // numbered name beside it), once, before the file is first written.
  void keepUnreadableCopy(const std::string& key) {
    if (!QFileInfo::exists(path)) return;
    QString copy = path + ".unreadable";
    for (int n = 2; QFileInfo::exists(copy); ++n) copy = path + ".unreadable." + QString::number(n);
    if (!QFile::copy(path, copy)) {
      throw PreferencesError(PreferencesError::kUnwritable, "preferences: could not write " + key + " to " +
                                                                path.toStdString() +
                                                                ": the unreadable file could not be copied aside");
    }
    log.i("preferences: the unreadable file was copied to " + copy.toStdString());
  }

  void commit(const std::string& key) {
    settings->sync();
    if (unreadable) {
      // The read error stays in the status of this QSettings and hides the
      // outcome of the write: the write succeeded when the file no longer
      // holds the bad bytes. From then on the file reads, and a fresh
      // QSettings reports the next writes.
      QFile file(path);
      if (!file.open(QIODevice::ReadOnly) || file.readAll() == unreadableBytes) {
        throw PreferencesError(PreferencesError::kUnwritable,
                               "preferences: could not write " + key + " to " + path.toStdString());
      }
      settings = std::make_unique<QSettings>(path, QSettings::IniFormat);
      unreadable = false;
      unreadableBytes.clear();
      return;
    }
    if (settings->status() != QSettings::NoError) {
      throw PreferencesError(PreferencesError::kUnwritable, "preferences: could not write " + key + " to " + path.toStdString());
    }
  }

  // Before a change: the bad file's copy, the first time.
  void beforeWrite(const std::string& key) {
    if (unreadable && !copied) {
      keepUnreadableCopy(key);
      copied = true;
    }
  }
};

SettingsPreferences::SettingsPreferences(Logger& log)
    : _impl(new Impl(log, std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, "Brannoc",
                                                      "preferences"))) {}
SettingsPreferences::SettingsPreferences(const QString& filePath, Logger& log)
    : _impl(new Impl(log, std::make_unique<QSettings>(filePath, QSettings::IniFormat))) {}
SettingsPreferences::~SettingsPreferences() { delete _impl; }

std::optional<std::string> SettingsPreferences::getString(const std::string& key) {
  std::lock_guard lock(_impl->mutex);
  const QVariant value = _impl->settings->value(QString::fromStdString(key));
  if (_impl->settings->status() == QSettings::AccessError) {
    throw PreferencesError(PreferencesError::kUnreadable, "preferences: could not read " + _impl->path.toStdString());
  }
  if (!value.isValid()) return std::nullopt;
  return value.toString().toStdString();
}

void SettingsPreferences::setString(const std::string& key, const std::string& value) {
  std::lock_guard lock(_impl->mutex);
  _impl->beforeWrite(key);
  _impl->settings->setValue(QString::fromStdString(key), QString::fromStdString(value));
  _impl->commit(key);
}

void SettingsPreferences::remove(const std::string& key) {
  std::lock_guard lock(_impl->mutex);
  if (!_impl->settings->contains(QString::fromStdString(key))) return;
  _impl->beforeWrite(key);
  _impl->settings->remove(QString::fromStdString(key));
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
