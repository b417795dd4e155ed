/*
 * Holds what features register and takes it apart in a fixed order. Registration fills plain
 * lists, and duplicates of a route, tab or strip name are refused before anything is stored. The
 * awaited shutDown() is separate from the destructor, which does not run those steps; it ends the
 * lifetime token, runs the final stops, then drops services, factories and parts.
 */
#include "program/program.h"

#include <algorithm>
#include <utility>

#include "foundation/error_hooks.h"
#include "foundation/logger.h"
#include "state/store.h"

namespace program {

Program::Program() = default;

Program::~Program() {
  _lifetime.end();
  // Work still waiting ends while every part is whole: what it resumes into
  // must not be gone yet.
  auto stops = std::exchange(_finalStops, {});
  // A stop that throws is logged and the rest still run, so no exception leaves the destructor
  // from here.
  for (auto it = stops.rbegin(); it != stops.rend(); ++it) {
    try {
      it->second();
    } catch (...) {
      foundation::logger().w("shut-down: " + it->first + ": " + foundation::errorText(std::current_exception()));
    }
  }
  // Services point into the parts: forget them first, then end the parts,
  // the last made first.
  _services.clear();
  // Page, tab, strip and chain factories may capture references to parts, so they are dropped
  // while those parts still exist.
  _routes.clear();
  _drawer.clear();
  _tabs.clear();
  _strips.clear();
  _chains.clear();
  while (!_parts.empty()) _parts.pop_back();
}

void Program::addShutdown(std::string what, std::function<QCoro::Task<>()> step) {
  _shutdown.emplace_back(std::move(what), std::move(step));
}

void Program::addFinalStop(std::string what, std::function<void()> stop) {
  _finalStops.emplace_back(std::move(what), std::move(stop));
}

QCoro::Task<> Program::shutDown() {
  // Taking the list out makes a second call find nothing to run. The local copy also keeps each
  // step's function, and with it the captures its coroutine uses, alive across the suspensions
  // below.
  auto steps = std::exchange(_shutdown, {});
  for (auto it = steps.rbegin(); it != steps.rend(); ++it) {
    try {
      auto running = it->second();
      co_await std::move(running);
      foundation::logger().i("shut-down: " + it->first + ": done");
    } catch (...) {
      foundation::logger().w("shut-down: " + it->first + ": " + foundation::errorText(std::current_exception()));
    }
  }
}

std::vector<std::unique_ptr<app_state::Chain>> Program::makeChains() const {
  std::vector<std::unique_ptr<app_state::Chain>> chains;
  for (const auto& make : _chains) chains.push_back(make());
  return chains;
}

namespace {

[[noreturn]] void twice(const char* what, const QString& name) {
  throw DuplicateRegistration("program: the " + std::string(what) + " \"" + name.toStdString() +
                              "\" is registered twice");
}

template <typename List, typename Name>
bool holds(const List& list, const QString& name, Name nameOf) {
  return std::any_of(list.begin(), list.end(), [&](const auto& each) { return nameOf(each) == name; });
}

}  // namespace

void Program::addPage(const QString& route, WidgetFactory page, std::optional<DrawerEntry> drawer) {
  // The check comes before both lists change, so a refused route leaves no page or drawer entry
  // behind.
  if (holds(_routes, route, [](const auto& each) { return each.first; })) twice("route", route);
  _routes.emplace_back(route, std::move(page));
  if (drawer) _drawer.push_back(DrawerItem{route, std::move(*drawer)});
}

std::vector<DrawerItem> Program::drawer() const {
  std::vector<Placement> placed;
  for (const auto& item : _drawer) placed.push_back({item.route, item.entry.after});
  std::vector<DrawerItem> ordered;
  // With entries A, B and C, where only C names A as its `after`, the order is A, C, B. An `after`
  // naming a route without a drawer entry counts as unknown, so that entry goes to the end.
  for (const auto& route : placeInOrder({}, placed)) {
    for (const auto& item : _drawer) {
      if (item.route == route) ordered.push_back(item);
    }
  }
  return ordered;
}

void Program::addSettingsTab(const QString& name, const QString& titleId, WidgetFactory factory, const QString& after) {
  if (holds(_tabs, name, [](const auto& each) { return each.name; })) twice("settings tab", name);
  _tabs.push_back(SettingsTab{name, titleId, std::move(factory), after});
}

void Program::addShellStrip(const QString& name, WidgetFactory factory, const QString& after) {
  if (holds(_strips, name, [](const auto& each) { return each.name; })) twice("shell strip", name);
  _strips.push_back(ShellStrip{name, std::move(factory), after});
}

}  // namespace program
