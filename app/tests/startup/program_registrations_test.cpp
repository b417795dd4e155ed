/*
 * Pins down the rules by which registered names are put in order and by which duplicates are
 * refused. placeInOrder() is tested directly with a table of cases, then indirectly through
 * Program, whose drawer() has to give the same kind of order for entries that name one another.
 * Duplicates are provoked through the separate registration calls, and their exact error texts are
 * compared.
 */
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "program/program.h"

namespace {

using program::Placement;

// `own` holds names whose order is already settled, `placed` the names to fit in, each with the
// name it wants to follow, and `fallback` the name to follow when that place is empty or unknown.
struct PlacementCase {
  const char* what;
  std::vector<QString> own;
  std::vector<Placement> placed;
  QString fallback;
  std::vector<QString> expected;
};

TEST(Placement, EachNameFollowsTheOneItNames) {
  // Followers are placed depth first: with a and b both after x, and c after a, c comes directly
  // behind a and so before b, giving x, a, c, b, y. Two names that wait for each other are never
  // reached from `own`, so they go to the end in the order given.
  const PlacementCase cases[] = {
      {"no places: the given order", {}, {{"a", {}}, {"b", {}}}, {}, {"a", "b"}},
      {"after a name given later", {}, {{"b", "a"}, {"a", {}}, {"c", {}}}, {}, {"a", "b", "c"}},
      {"two after one: in their order, each with its own followers",
       {"x", "y"},
       {{"a", "x"}, {"b", "x"}, {"c", "a"}},
       {},
       {"x", "a", "c", "b", "y"}},
      {"unknown or no place: after the fallback", {"x", "y"}, {{"a", "nothing"}, {"b", {}}}, "x", {"x", "a", "b", "y"}},
      {"unknown place, no fallback: at the end", {"x", "y"}, {{"a", "nothing"}}, {}, {"x", "y", "a"}},
      {"placed after each other: last", {"x"}, {{"a", "b"}, {"b", "a"}}, {}, {"x", "a", "b"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(program::placeInOrder(c.own, c.placed, c.fallback), c.expected) << c.what;
  }
}

// The text of the logic error `act` throws; empty when it throws none.
std::string registrationError(const std::function<void(program::Program&)>& act) {
  program::Program program;
  try {
    act(program);
  } catch (const program::DuplicateRegistration& error) {
    return error.what();
  }
  return {};
}

TEST(Registrations, ARouteOrNameTakenTwiceIsAnError) {
  // The factory can return null because registering a page does not call it.
  const program::WidgetFactory page = [](QWidget*) { return nullptr; };
  struct Case {
    std::function<void(program::Program&)> twice;
    const char* error;
  };
  const Case cases[] = {
      {[&](program::Program& p) {
         // The second registration has no drawer entry and is still refused: the route alone
         // decides. In the same way the tab and the strip below differ in text or place but share
         // their name.
         p.addPage("/a", page, program::DrawerEntry{.textId = "nav.dashboard"});
         p.addPage("/a", page);
       },
       "program: the route \"/a\" is registered twice"},
      {[&](program::Program& p) {
         p.addSettingsTab("gps", "settings.gps", page);
         p.addSettingsTab("gps", "settings.pairing", page);
       },
       "program: the settings tab \"gps\" is registered twice"},
      {[&](program::Program& p) {
         p.addShellStrip("banner", page, "appBar");
         p.addShellStrip("banner", page, "moduleUpdateBanner");
       },
       "program: the shell strip \"banner\" is registered twice"},
      {[](program::Program&) { program::placeInOrder({"connection"}, {{"connection", {}}}); },
       "program: \"connection\" is registered twice"},
  };
  for (const auto& c : cases) EXPECT_EQ(registrationError(c.twice), c.error);
  // Lets callers catch the error as a plain std::logic_error.
  static_assert(std::is_base_of_v<std::logic_error, program::DuplicateRegistration>);
}

TEST(Registrations, PagesKeepTheirOrderAndTheDrawerPlacesTheirEntries) {
  program::Program program;
  int built = 0;
  const program::WidgetFactory page = [&built](QWidget*) -> QWidget* {
    ++built;
    return nullptr;
  };
  program.addPage("/dashboard", page, program::DrawerEntry{.textId = "nav.dashboard"});
  program.addPage("/textformat", page);
  program.addPage("/settings", page, program::DrawerEntry{.textId = "nav.settings", .dividerAbove = true});
  // "/later" names "/quorvane", which is registered after it and itself follows "/dashboard". The
  // drawer resolves the chain to dashboard, quorvane, later, while the routes stay in order of
  // registration.
  program.addPage("/later", page, program::DrawerEntry{.textId = "nav.hpr", .after = "/quorvane"});
  program.addPage("/quorvane", page, program::DrawerEntry{.textId = "nav.quorvane", .after = "/dashboard"});

  std::vector<QString> routes;
  for (const auto& [route, factory] : program.routes()) routes.push_back(route);
  EXPECT_EQ(routes, (std::vector<QString>{"/dashboard", "/textformat", "/settings", "/later", "/quorvane"}));
  std::vector<QString> drawer;
  for (const auto& item : program.drawer()) drawer.push_back(item.route + " " + item.entry.textId);
  // "/textformat" has a route but no drawer entry, so five routes give four items.
  EXPECT_EQ(drawer, (std::vector<QString>{"/dashboard nav.dashboard", "/quorvane nav.quorvane", "/later nav.hpr",
                                          "/settings nav.settings"}));
  EXPECT_TRUE(program.drawer().back().entry.dividerAbove);
  EXPECT_EQ(built, 0) << "pages are built only when opened";
}

}  // namespace
