#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>

#include <QString>

#include "foundation/error.h"
#include "foundation/logger.h"

namespace foundation {

// A preference store that could not be read (code kUnreadable) or written
// (kUnwritable).
class PreferencesError : public CodedError {
 public:
  static constexpr const char* kUnreadable = "preferences.unreadable";
  static constexpr const char* kUnwritable = "preferences.unwritable";
  PreferencesError(const char* code, const std::string& message) : CodedError(code, message) {}
};

// The user's key-value preference store: text values under text keys.
// Reads and writes are synchronous; a failure throws PreferencesError.
class Preferences {
 public:
  virtual ~Preferences() = default;

  // The text held under `key`, or none when nothing is stored there.
  virtual std::optional<std::string> getString(const std::string& key) = 0;
  // Stores `value` under `key` and makes it durable before returning.
  virtual void setString(const std::string& key, const std::string& value) = 0;
  // Removes `key`; removing a missing key is no error.
  virtual void remove(const std::string& key) = 0;

  // The program's preference store (a SettingsPreferences in the user's
  // configuration folder).
  static Preferences& system();
};

// Preferences in an INI file through QSettings.
//
// The file is read when the object is made. A file that does not read as
// INI text is reported then, once, as a warning; what could be read of it
// is used, and before the first write replaces it its bytes are copied to
// "<file>.unreadable" (or "<file>.unreadable.<n>" when that is taken).
class SettingsPreferences final : public Preferences {
 public:
  // The user-scope file of organisation "Brannoc", application "preferences".
  explicit SettingsPreferences(Logger& log = logger());
  // The file at `filePath`.
  explicit SettingsPreferences(const QString& filePath, Logger& log = logger());
  ~SettingsPreferences() override;

  std::optional<std::string> getString(const std::string& key) override;
  void setString(const std::string& key, const std::string& value) override;
  void remove(const std::string& key) override;

 private:
  struct Impl;
  Impl* _impl;
};

// Preferences held in memory, for tests. Writes can be made to fail.
class MemoryPreferences final : public Preferences {
 public:
  std::optional<std::string> getString(const std::string& key) override;
  void setString(const std::string& key, const std::string& value) override;
  void remove(const std::string& key) override;

  // While set, setString and remove throw PreferencesError and store nothing.
  void setFailWrites(bool fail);
  // How many setString calls have stored a value.
  int writes() const;

 private:
  mutable std::mutex _mutex;
  std::map<std::string, std::string> _values;
  bool _failWrites = false;
  int _writes = 0;
};

}  // namespace foundation
