/*
 * Holds three static tables keyed by the same setting paths: the definitions declared to the
 * backend, the ids of the translated texts, and the bindings that read a setting from the
 * application state and write it back through a store action. Values cross between the catalog and
 * the state as text, so a binding's reader formats what its writer later parses. Lookups scan a
 * table and return a pointer into it, or null for an unknown path. A writer does not check ranges,
 * so isApplicable has to pass a text before it is written. A new setting needs an entry in each
 * table under exactly the same path.
 */
#include "settings/printer_settings_catalog.h"

#include <algorithm>
#include <cctype>

namespace app_settings {
namespace {

using communication::QuarnelEntityModel;
using quorvane_api::SettingDefinition;
using quorvane_api::SettingScope;
using quorvane_api::SettingType;

// Bounds and default are passed as text, and an empty string means there is none: the switches
// pass "" for both bounds, while the arm step time passes "500" and "4000". Every definition gets
// machine scope here, fromEntity's included, since that function builds on this one.
SettingDefinition plain(std::string path, SettingType type, std::string defaultValue, std::string min,
                        std::string max, std::string label, std::string description) {
  SettingDefinition d;
  d.path = std::move(path);
  d.label = std::move(label);
  d.description = std::move(description);
  d.type = type;
  d.scope = SettingScope::machine;
  d.defaultValue = std::move(defaultValue);
  d.minValue = std::move(min);
  d.maxValue = std::move(max);
  return d;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  // The four-iterator form of std::equal also compares lengths, so "tru" does not match "true" and
  // neither text is read past its end.
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    // std::tolower is undefined for negative values other than EOF, which a plain char can hold
    // for non-ASCII bytes, hence the casts.
    return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
  });
}

// Anything but "true" counts as false, so "yes" would switch a setting off. isApplicable is what
// tells a real "false" from a text that is no switch value.
bool isTrue(const std::string& text) { return equalsIgnoringCase(text, "true"); }

// The lower-case spelling matters: the reconciliation compares this text with the catalog's
// exactly, so a catalog value of "TRUE" counts as different and gets rewritten as "true".
std::string boolText(bool value) { return value ? "true" : "false"; }

using Int = app_state::Int;
using FormatField = Int app_state::TextFormat::*;

// A style binding: reads one field of the text format, writes it with `Action`.
template <typename Action>
PrinterSettingBinding styleBinding(std::string path, FormatField field) {
  // The second value marks the binding as a style one, which makes the bridge hold its values
  // while the printer is disconnected. The field and `Action` have to belong to the same setting.
  // All the fields share one type, so a mismatched pair would still compile and would read one
  // setting while writing another.
  return {std::move(path), true,
          [field](const app_state::AppState& state) {
            return std::to_string(state.printer->style->textFormat.get()->*field);
          },
          [](app_state::Store& store, const std::string& text) {
            // A text that is not an integer dispatches nothing and leaves the state as it was. The
            // range is not checked here.
            if (const auto value = quorvane_api::parseInteger(text)) store.dispatch(Action{*value});
          }};
}

}  // namespace

// The default is left empty, so a style setting can stand in the catalog without a value until one
// is recorded from the state. The bridge skips such empty values when it applies the catalog.
SettingDefinition fromEntity(const communication::SystemEntity& entity, std::string path, std::string label,
                             std::string description) {
  std::string min;
  std::string max;
  // get_if gives null when the entity's value type is not numeric. Both bounds then stay empty,
  // and isApplicable accepts any integer for the setting.
  if (const auto* range = std::get_if<communication::NumericValue>(&entity.valueType)) {
    min = std::to_string(range->min);
    max = std::to_string(range->max);
  }
  return plain(std::move(path), SettingType::integer, "", std::move(min), std::move(max), std::move(label),
               std::move(description));
}

// The returned pointer leads into a static table and stays valid for the rest of the program, so
// callers neither own nor free it.
const PrinterSettingTexts* printerSettingTexts(std::string_view path) {
  // The entries are text ids, not texts to display. Only the two arm settings name a unit; for the
  // others the member keeps its null default, which a caller has to check before using it.
  static const std::pair<std::string_view, PrinterSettingTexts> texts[] = {
      {"printer/style/font", {"printerSetting.font", "printerSetting.fontHelp"}},
      {"printer/style/bold_level", {"printerSetting.boldLevel", "printerSetting.boldLevelHelp"}},
      {"printer/style/space_width", {"printerSetting.spaceWidth", "printerSetting.spaceWidthHelp"}},
      {"printer/style/print_speed", {"printerSetting.printSpeed", "printerSetting.printSpeedHelp"}},
      {"printer/style/tilt_head", {"printerSetting.tiltHead", "printerSetting.tiltHeadHelp"}},
      {"printer/style/column_width", {"printerSetting.columnWidth", "printerSetting.columnWidthHelp"}},
      {"printer/style/pixel_width", {"printerSetting.pixelWidth", "printerSetting.pixelWidthHelp"}},
      {"printer/print/auto_increment_id", {"printerSetting.autoIncrementId", "printerSetting.autoIncrementIdHelp"}},
      {"printer/arm/move_head_step_ms",
       {"printerSetting.moveHeadStepMs", "printerSetting.moveHeadStepMsHelp", "printerSetting.unitMs"}},
      {"printer/arm/move_head_count",
       {"printerSetting.moveHeadCount", "printerSetting.moveHeadCountHelp", "printerSetting.unitTimes"}},
      {"printer/sensor/pressure_active", {"printerSetting.pressureActive", "printerSetting.pressureActiveHelp"}},
  };
  for (const auto& [known, entry] : texts) {
    if (known == path) return &entry;
  }
  return nullptr;
}

const std::vector<SettingDefinition>& printerSettings() {
  // The paths have to match those in printerSettingBindings: the bridge dereferences
  // definitionFor(binding->path) without a null check, so a binding without a definition here
  // would crash it when a new value arrives.
  static const std::vector<SettingDefinition> catalog = {
      fromEntity(QuarnelEntityModel::fontType(), "printer/style/font", "Teckensnitt",
                 "Vilket teckensnitt, och därmed vilken storlek, som skrivs."),
      fromEntity(QuarnelEntityModel::boldLevel(), "printer/style/bold_level", "Droppnivå",
                 "Hur mycket bläck som läggs på. Höj den om trycket blir för svagt, sänk om det smetar."),
      fromEntity(QuarnelEntityModel::spaceWidth(), "printer/style/space_width", "Bredd på mellanrum",
                 "Avståndet mellan tecknen."),
      fromEntity(QuarnelEntityModel::realCutTime(), "printer/style/print_speed", "Utskriftshastighet",
                 "Hur fort huvudet skriver. För högt ger otydliga tecken, för lågt gör att trycket hinner smeta."),
      fromEntity(QuarnelEntityModel::tiltHead(), "printer/style/tilt_head", "Huvudets lutning",
                 "Hur mycket skrivhuvudet lutas."),
      fromEntity(QuarnelEntityModel::columnWidth(), "printer/style/column_width", "Kolumnbredd",
                 "Hur bred en kolumn är, vilket avgör hur mycket som ryms."),
      fromEntity(QuarnelEntityModel::pixelWidth(), "printer/style/pixel_width", "Punktbredd",
                 "Hur bred varje punkt i tecknet blir."),
      plain("printer/print/auto_increment_id", SettingType::boolean, "false", "", "", "Stega löpnumret automatiskt",
            "När den är på räknas löpnumret upp efter varje utskrift. Är den av skrivs samma nummer tills någon "
            "ändrar det för hand."),
      plain("printer/arm/move_head_step_ms", SettingType::integer, "1000", "500", "4000",
            "Tid per steg när huvudet körs flera gånger",
            "Hur länge, i millisekunder, huvudet får på sig att gå ut eller in när knappen för att köra huvudet "
            "flera gånger används. Öka om huvudet inte hinner ända fram."),
      plain("printer/arm/move_head_count", SettingType::integer, "3", "1", "10", "Antal gånger huvudet körs ut och in",
            "Hur många gånger knappen för att köra huvudet flera gånger kör det ut och tillbaka."),
      plain("printer/sensor/pressure_active", SettingType::boolean, "false", "", "", "Tryckgivare aktiv",
            "När den är på väntar skrivaren på tryckgivaren innan den skriver. Är givaren trasig eller urkopplad "
            "skriver skrivaren inget förrän den här stängs av."),
  };
  return catalog;
}

const std::vector<PrinterSettingBinding>& printerSettingBindings() {
  using namespace app_state;
  // The order is that in which a pass records changed values: the two switches, the arm settings,
  // then the style values. The first four are not style bindings, so their values are applied even
  // while the printer is disconnected.
  static const std::vector<PrinterSettingBinding> bindings = {
      {"printer/print/auto_increment_id", false,
       [](const AppState& state) { return boolText(state.persistenceState->autoIncrementId); },
       [](Store& store, const std::string& text) { store.dispatch(PersistenceSetAutoIncrementAction{isTrue(text)}); }},
      {"printer/sensor/pressure_active", false,
       [](const AppState& state) { return boolText(state.persistenceState->pressureSensorActive); },
       [](Store& store, const std::string& text) { store.dispatch(ChangePressureSensorActiveAction{isTrue(text)}); }},
      {"printer/arm/move_head_step_ms", false,
       [](const AppState& state) { return std::to_string(state.persistenceState->moveHeadStepMs); },
       [](Store& store, const std::string& text) {
         // Only the step time is named, and the action's count keeps its default; the next binding
         // does the reverse. Unlike the style writers, these two dispatch even when the text does
         // not parse, passing the empty result on.
         store.dispatch(PersistenceSetMoveHeadMultipleAction{.stepMs = quorvane_api::parseInteger(text)});
       }},
      {"printer/arm/move_head_count", false,
       [](const AppState& state) { return std::to_string(state.persistenceState->moveHeadCount); },
       [](Store& store, const std::string& text) {
         store.dispatch(PersistenceSetMoveHeadMultipleAction{.count = quorvane_api::parseInteger(text)});
       }},
      styleBinding<SetBoldLevelAction>("printer/style/bold_level", &TextFormat::boldLevel),
      styleBinding<SetPrintSpeedAction>("printer/style/print_speed", &TextFormat::printSpeed),
      styleBinding<SetPixelWidthAction>("printer/style/pixel_width", &TextFormat::pixelWidth),
      styleBinding<SetSpaceWidthAction>("printer/style/space_width", &TextFormat::spaceWidth),
      styleBinding<SetColumnWidthAction>("printer/style/column_width", &TextFormat::columnWidth),
      styleBinding<SetFontAction>("printer/style/font", &TextFormat::font),
      styleBinding<SetTiltHeadAction>("printer/style/tilt_head", &TextFormat::tiltHead),
  };
  return bindings;
}

const PrinterSettingBinding* bindingFor(std::string_view path) {
  const auto& bindings = printerSettingBindings();
  const auto it = std::find_if(bindings.begin(), bindings.end(), [&](const auto& b) { return b.path == path; });
  // The vector is static and never changed after it is built, so the pointer to the element stays
  // valid.
  return it == bindings.end() ? nullptr : &*it;
}

const SettingDefinition* definitionFor(std::string_view path) {
  const auto& catalog = printerSettings();
  const auto it = std::find_if(catalog.begin(), catalog.end(), [&](const auto& d) { return d.path == path; });
  return it == catalog.end() ? nullptr : &*it;
}

// Decides by the definition's type, with both bounds inclusive. For the move head count, declared
// 1 to 10, "10" passes and "11" does not; for a switch, "False" passes and "0" does not.
bool isApplicable(const SettingDefinition& definition, const std::string& text) {
  switch (definition.type) {
    case SettingType::boolean:
      return isTrue(text) || equalsIgnoringCase(text, "false");
    case SettingType::integer: {
      const auto value = quorvane_api::parseInteger(text);
      if (!value) return false;
      const auto min = quorvane_api::parseInteger(definition.minValue);
      const auto max = quorvane_api::parseInteger(definition.maxValue);
      // A bound that does not parse, such as the empty one of an entity without a range, leaves
      // its side open instead of refusing the value.
      return (!min || *value >= *min) && (!max || *value <= *max);
    }
  }
  // Reached for a type without a case above: its values are refused, so the bridge warns instead
  // of writing them.
  return false;
}

}  // namespace app_settings
