#pragma once

#include <string_view>

namespace app_settings {

// What the operator reads of a catalog setting, as ids of the program's
// translated texts: its name, its description and its unit (none for the
// settings counted in the module's own steps). The definitions declared to
// the backend keep their own texts; a setting shown on this machine reads
// in the program's language.
struct PrinterSettingTexts {
  const char* name;
  const char* description;
  const char* unit = nullptr;
};
// The texts of a catalog path, or null when the path is not one of the
// eleven.
const PrinterSettingTexts* printerSettingTexts(std::string_view path);

}  // namespace app_settings
