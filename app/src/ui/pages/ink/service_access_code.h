#pragma once

#include <string>

#include <QString>

#include "foundation/logger.h"
#include "foundation/preferences.h"

namespace ui {

// The code a service technician types to open the ink page's service panel:
// four decimal digits, kept in the preference store under
// "serviceAccessCode" (8362 when none is set). The typed text must equal it
// exactly: no trimming.
class ServiceAccessCode {
 public:
  static constexpr const char* kPreferenceKey = "serviceAccessCode";
  static constexpr const char* kDefault = "8362";

  // A code that is not four decimal digits is replaced by the default.
  explicit ServiceAccessCode(std::string code = kDefault);

  // The configured code; a stored value of another form is logged (never its
  // text) and the default used.
  static ServiceAccessCode fromPreferences(foundation::Preferences& preferences,
                                           foundation::Logger& log = foundation::logger());

  static bool isWellFormed(const std::string& code);
  bool accepts(const QString& typed) const;

 private:
  std::string _code;
};

}  // namespace ui
