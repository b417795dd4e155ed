#include "ui/pages/ink/service_access_code.h"

#include <algorithm>

namespace ui {

ServiceAccessCode::ServiceAccessCode(std::string code)
    : _code(isWellFormed(code) ? std::move(code) : std::string(kDefault)) {}

bool ServiceAccessCode::isWellFormed(const std::string& code) {
  return code.size() == 4 && std::all_of(code.begin(), code.end(), [](char c) { return c >= '0' && c <= '9'; });
}

ServiceAccessCode ServiceAccessCode::fromPreferences(foundation::Preferences& preferences, foundation::Logger& log) {
  std::optional<std::string> stored;
  try {
    stored = preferences.getString(kPreferenceKey);
  } catch (const foundation::PreferencesError& error) {
    log.w("ink: the service access code could not be read, the default applies", error.what());
  }
  if (!stored) return ServiceAccessCode();
  if (!isWellFormed(*stored)) {
    log.w("ink: the stored service access code is not four digits, the default applies");
    return ServiceAccessCode();
  }
  return ServiceAccessCode(*stored);
}

bool ServiceAccessCode::accepts(const QString& typed) const { return typed.toStdString() == _code; }

}  // namespace ui
