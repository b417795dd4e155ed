#pragma once

// The printer's adjustable settings as this program declares them in the
// backend's user settings (scope machine), and how each one is read from
// and written into the application state.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "communication/protocol/quarnel_entity_model.h"
#include "quorvane_api/features/user_settings/setting_definition.h"
#include "settings/printer_setting_texts.h"
#include "state/app_state.h"
#include "state/store.h"

namespace app_settings {

// The eleven definitions, in declaration order; built once.
const std::vector<quorvane_api::SettingDefinition>& printerSettings();

// A style definition from a module entity: integer, no default, the
// entity's numeric range as bounds (empty bounds without one).
quorvane_api::SettingDefinition fromEntity(const communication::SystemEntity& entity, std::string path,
                                           std::string label, std::string description);

// One path of the catalog bound to the state: the reader gives the state's
// value as the catalog's text; the writer dispatches the action that sets
// the state from a catalog text.
struct PrinterSettingBinding {
  std::string path;
  // Under printer/style: belongs to the printer module, held back while it
  // is disconnected.
  bool style = false;
  std::function<std::string(const app_state::AppState& state)> read;
  std::function<void(app_state::Store& store, const std::string& text)> write;
};

// The eleven bindings in reconciliation order.
const std::vector<PrinterSettingBinding>& printerSettingBindings();
// The binding of a path, or null when the path is not one of the eleven.
const PrinterSettingBinding* bindingFor(std::string_view path);
// The declared definition of a path, or null.
const quorvane_api::SettingDefinition* definitionFor(std::string_view path);


// Whether `text` is a value the state can take for `definition`: an
// integer within the declared bounds, or "true"/"false" (any case) for a
// switch. The empty text is no value.
bool isApplicable(const quorvane_api::SettingDefinition& definition, const std::string& text);

}  // namespace app_settings
