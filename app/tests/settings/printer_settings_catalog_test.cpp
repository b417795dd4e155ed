/*
 * Pins down the catalog of printer settings from three sides. The definitions are compared whole,
 * Swedish texts included, so a reworded label fails here just like a changed range. The bindings
 * are run over a state built with the reducer, which shows that each path reads its own field.
 * Last, isApplicable is asked which texts a setting can take. Definitions and bindings are
 * separate lists in different orders, joined by their paths.
 */
#include "settings/printer_settings_catalog.h"

#include <gtest/gtest.h>

#include "state/reducers.h"

using namespace app_settings;
using quorvane_api::SettingDefinition;
using quorvane_api::SettingScope;
using quorvane_api::SettingType;

namespace {

// Takes the short values first and the long texts last, while the struct wants label and
// description right after the path. Scope is fixed to machine, so a definition with another scope
// fails the comparison.
SettingDefinition def(std::string path, SettingType type, std::string defaultValue, std::string min, std::string max,
                      std::string label, std::string description) {
  return {std::move(path), std::move(label), std::move(description), type, SettingScope::machine,
          std::move(defaultValue), std::move(min), std::move(max), "", {}};
}

}  // namespace

TEST(PrinterSettingsCatalogTest, TheElevenDefinitionsInDeclarationOrder) {
  using enum SettingType;
  // The seven style settings have an empty default, the four others state one, and the two
  // booleans have empty bounds. Order matters, because the loop below compares index by index.
  const std::vector<SettingDefinition> expected = {
      def("printer/style/font", integer, "", "1", "3", "Teckensnitt",
          "Vilket teckensnitt, och därmed vilken storlek, som skrivs."),
      def("printer/style/bold_level", integer, "", "0", "10", "Droppnivå",
          "Hur mycket bläck som läggs på. Höj den om trycket blir för svagt, sänk om det smetar."),
      def("printer/style/space_width", integer, "", "1", "10", "Bredd på mellanrum", "Avståndet mellan tecknen."),
      def("printer/style/print_speed", integer, "", "200", "5000", "Utskriftshastighet",
          "Hur fort huvudet skriver. För högt ger otydliga tecken, för lågt gör att trycket hinner smeta."),
      def("printer/style/tilt_head", integer, "", "0", "3", "Huvudets lutning", "Hur mycket skrivhuvudet lutas."),
      def("printer/style/column_width", integer, "", "300", "10000", "Kolumnbredd",
          "Hur bred en kolumn är, vilket avgör hur mycket som ryms."),
      def("printer/style/pixel_width", integer, "", "100", "4000", "Punktbredd", "Hur bred varje punkt i tecknet blir."),
      def("printer/print/auto_increment_id", boolean, "false", "", "", "Stega löpnumret automatiskt",
          "När den är på räknas löpnumret upp efter varje utskrift. Är den av skrivs samma nummer tills någon ändrar "
          "det för hand."),
      def("printer/arm/move_head_step_ms", integer, "1000", "500", "4000", "Tid per steg när huvudet körs flera gånger",
          "Hur länge, i millisekunder, huvudet får på sig att gå ut eller in när knappen för att köra huvudet flera "
          "gånger används. Öka om huvudet inte hinner ända fram."),
      def("printer/arm/move_head_count", integer, "3", "1", "10", "Antal gånger huvudet körs ut och in",
          "Hur många gånger knappen för att köra huvudet flera gånger kör det ut och tillbaka."),
      def("printer/sensor/pressure_active", boolean, "false", "", "", "Tryckgivare aktiv",
          "När den är på väntar skrivaren på tryckgivaren innan den skriver. Är givaren trasig eller urkopplad skriver "
          "skrivaren inget förrän den här stängs av."),
  };
  const auto& catalog = printerSettings();
  ASSERT_EQ(catalog.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(catalog[i], expected[i]) << expected[i].path;
  EXPECT_EQ(&printerSettings(), &catalog) << "built once";
}

TEST(PrinterSettingsCatalogTest, AnEntityWithoutARangeGivesEmptyBounds) {
  // textToPrint has no range, and that must come out as empty strings and not as a number such as
  // 0, which would read as a real bound.
  const auto d = fromEntity(communication::QuarnelEntityModel::textToPrint(), "p", "l", "d");
  EXPECT_EQ(d.minValue, "");
  EXPECT_EQ(d.maxValue, "");
  EXPECT_EQ(d.type, SettingType::integer);
}

TEST(PrinterSettingsCatalogTest, BindingsReadTheStateInReconciliationOrder) {
  using namespace app_state;
  auto state = AppState::initial(shared_kernel::DateTime::utc(2025, 1, 1));
  for (const Action& action : std::vector<Action>{PersistenceSetAutoIncrementAction{true},
                                                  PersistenceSetMoveHeadMultipleAction{1500, 4}, SetFontAction{2},
                                                  SetTiltHeadAction{3}}) {
    // Each action builds on the state the one before left. Together the four change five values;
    // the other six keep their initial ones.
    state = appReducer(state, action);
  }
  std::vector<std::pair<std::string, std::string>> read;
  for (const auto& b : printerSettingBindings()) read.emplace_back(b.path, b.read(*state));
  // Switches and arm values come before the style, unlike in the declarations. The bridge records
  // in this same order, so moving a binding moves its update too.
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"printer/print/auto_increment_id", "true"}, {"printer/sensor/pressure_active", "false"},
      {"printer/arm/move_head_step_ms", "1500"},   {"printer/arm/move_head_count", "4"},
      {"printer/style/bold_level", "1"},           {"printer/style/print_speed", "200"},
      {"printer/style/pixel_width", "800"},        {"printer/style/space_width", "3"},
      {"printer/style/column_width", "2300"},      {"printer/style/font", "2"},
      {"printer/style/tilt_head", "3"}};
  EXPECT_EQ(read, expected);
  for (const auto& b : printerSettingBindings()) {
    // The flag must agree with the path prefix, as style values are the ones held back while the
    // printer is disconnected.
    EXPECT_EQ(b.style, b.path.starts_with("printer/style/")) << b.path;
    EXPECT_NE(definitionFor(b.path), nullptr) << b.path;
  }
  EXPECT_EQ(bindingFor("printer/unknown"), nullptr);
}

TEST(PrinterSettingsCatalogTest, OnlyValuesTheStateCanTakeAreApplicable) {
  struct Case {
    const char* path;
    const char* text;
    bool applicable;
  };
  // An integer text must be a number from first to last character and lie within the bounds, ends
  // included: for the font's 1-3, 3 passes and 4 does not. A leading space or a fraction is
  // refused. Booleans go by the words true and false, whatever the case, and not by 1 or yes.
  const std::vector<Case> cases = {
      {"printer/style/font", "2", true},        {"printer/style/font", "3", true},
      {"printer/style/font", "0", false},       {"printer/style/font", "4", false},
      {"printer/style/font", "abc", false},     {"printer/style/font", "", false},
      {"printer/style/font", "2.5", false},     {"printer/style/font", " 2", false},
      {"printer/arm/move_head_count", "10", true}, {"printer/arm/move_head_count", "abc", false},
      {"printer/sensor/pressure_active", "true", true}, {"printer/sensor/pressure_active", "FALSE", true},
      {"printer/sensor/pressure_active", "yes", false}, {"printer/sensor/pressure_active", "1", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(isApplicable(*definitionFor(c.path), c.text), c.applicable) << c.path << " = '" << c.text << "'";
  }
}
