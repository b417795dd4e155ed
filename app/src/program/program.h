#pragma once

// The composition root: one object that builds the program's parts in their
// start-up order, owns them and destroys them in the reverse order, before
// the application object goes.
//
// A feature brings one install function (`void install(program::Program&)`,
// in its own folder) that registers what it adds: its parts (owned here),
// the services others reach it by, its start-up steps, its effect chains,
// its pages (with their drawer entries), settings tabs and shell strips. The
// program's list of install calls (runner/program_features.cpp) is the only
// place that names every feature.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <typeindex>
#include <utility>
#include <vector>

#include <QPointer>
#include <QString>

#include "foundation/async.h"
#include "program/registrations.h"
#include "program/startup_sequence.h"

class QObject;
class QWidget;

namespace app_state {
class Chain;
}

namespace program {

// A service asked for that no feature registered.
class ServiceMissing : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

class Program {
 public:
  Program();
  ~Program();
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  // ---- parts, destroyed in the reverse order of their making

  template <typename T, typename... Args>
  T& make(Args&&... args) {
    return adopt(std::make_unique<T>(std::forward<Args>(args)...));
  }
  template <typename T>
  T& adopt(std::unique_ptr<T> part) {
    T& ref = *part;
    _parts.push_back(Owned{std::shared_ptr<void>(part.release(), [](void* p) { delete static_cast<T*>(p); })});
    return ref;
  }
  // A QObject the program deletes in its turn unless Qt deleted it already
  // (a widget whose parent went first).
  template <typename T>
  T& adoptObject(T* object) {
    QPointer<QObject> guard(object);
    _parts.push_back(Owned{std::shared_ptr<void>(nullptr, [guard](void*) { delete guard.data(); })});
    return *object;
  }

  // The one T of the program: made by `make` (returning a std::unique_ptr<T>)
  // on the first call, owned and provided from then on.
  template <typename T, typename Make>
  T& once(Make make) {
    if (T* made = find<T>()) return *made;
    T& made = adopt(make());
    provide(made);
    return made;
  }

  // ---- services: what features reach each other by (not owned here)

  template <typename T>
  void provide(T& service) {
    _services[std::type_index(typeid(T))] = &service;
  }
  template <typename T>
  T* find() const {
    auto it = _services.find(std::type_index(typeid(T)));
    return it == _services.end() ? nullptr : static_cast<T*>(it->second);
  }
  // Throws ServiceMissing when no feature registered T.
  template <typename T>
  T& get() const {
    if (T* service = find<T>()) return *service;
    throw ServiceMissing(std::string("program: no service ") + typeid(T).name());
  }

  // ---- start-up and shut-down

  StartupPlan& startup() { return _startup; }
  const StartupPlan& startup() const { return _startup; }

  // Work begun by the steps that may still be under way when the program
  // ends checks a token of this before it touches a part; it ends first
  // thing when the program is destroyed.
  const foundation::Lifetime& lifetime() const { return _lifetime; }

  // What must run to its end before the parts go (closing the database),
  // in the reverse order of adding; shutDown() runs it once, each step's end
  // ("shut-down: <what>: done") or failure logged.
  void addShutdown(std::string what, std::function<QCoro::Task<>()> step);
  QCoro::Task<> shutDown();

  // What ends, at once, work that would otherwise resume into a part once it
  // is gone (a backend request that still waits for its answer resumes its
  // caller, wherever that lives). Run first thing when the program is
  // destroyed, while every part is still whole, in the reverse order of
  // adding: also after a shut-down cut short by its bound, or none.
  void addFinalStop(std::string what, std::function<void()> stop);

  // ---- the store's effect chains, made when the store is, in the order added

  using ChainFactory = std::function<std::unique_ptr<app_state::Chain>()>;
  void addChain(ChainFactory factory) { _chains.push_back(std::move(factory)); }
  std::vector<std::unique_ptr<app_state::Chain>> makeChains() const;

  // ---- what the user interface is made of (see registrations.h); a route
  // or name registered twice throws DuplicateRegistration

  // The page of `route`, and its drawer entry when it has one.
  void addPage(const QString& route, WidgetFactory page, std::optional<DrawerEntry> drawer = std::nullopt);
  // The routes with their pages, in the order registered.
  const std::vector<std::pair<QString, WidgetFactory>>& routes() const { return _routes; }
  // The drawer's entries in their order.
  std::vector<DrawerItem> drawer() const;

  // A tab of the settings page, labelled with the text of `titleId`, placed
  // after the tab named `after` (the settings page's default place when
  // empty or when no tab has that name).
  void addSettingsTab(const QString& name, const QString& titleId, WidgetFactory factory, const QString& after = {});
  const std::vector<SettingsTab>& settingsTabs() const { return _tabs; }

  // A strip of the shell placed after the strip named `after`.
  void addShellStrip(const QString& name, WidgetFactory factory, const QString& after);
  const std::vector<ShellStrip>& shellStrips() const { return _strips; }

 private:
  struct Owned {
    std::shared_ptr<void> part;
  };
  foundation::Lifetime _lifetime;
  std::vector<Owned> _parts;
  std::vector<std::pair<std::string, std::function<QCoro::Task<>()>>> _shutdown;
  std::vector<std::pair<std::string, std::function<void()>>> _finalStops;
  std::map<std::type_index, void*> _services;
  StartupPlan _startup;
  std::vector<ChainFactory> _chains;
  std::vector<std::pair<QString, WidgetFactory>> _routes;
  std::vector<DrawerItem> _drawer;
  std::vector<SettingsTab> _tabs;
  std::vector<ShellStrip> _strips;
};

}  // namespace program
