#include "program/program.h"

#include <utility>

#include "foundation/error_hooks.h"
#include "foundation/logger.h"
#include "state/store.h"

namespace program {

Program::Program() = default;

Program::~Program() {
  _lifetime.end();
  // Services point into the parts: forget them first, then end the parts,
  // the last made first.
  _services.clear();
  _routes.clear();
  _strips.clear();
  _chains.clear();
  while (!_parts.empty()) _parts.pop_back();
}

void Program::addShutdown(std::string what, std::function<QCoro::Task<>()> step) {
  _shutdown.emplace_back(std::move(what), std::move(step));
}

QCoro::Task<> Program::shutDown() {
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

void Program::addRoute(const QString& path, WidgetFactory page) {
  for (auto& route : _routes) {
    if (route.first == path) {
      route.second = std::move(page);
      return;
    }
  }
  _routes.emplace_back(path, std::move(page));
}

WidgetFactory Program::shellStrip(ShellStrip strip) const {
  auto it = _strips.find(strip);
  return it == _strips.end() ? WidgetFactory{} : it->second;
}

}  // namespace program
