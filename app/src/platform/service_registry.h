#pragma once

#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <typeindex>
#include <vector>

#include "foundation/logger.h"

namespace platform {

// A service asked for that nobody registered.
class ServiceMissing : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The platform services of the program, one per interface type: file
// dialogs, the serial-port library, global hot keys, screens, URL opening,
// window management, package information, folders and the preference store.
// The program owns one and registers the real ones
// (registerPlatformServices); tests register their own.
class ServiceRegistry {
 public:
  template <typename T>
  void put(std::shared_ptr<T> service) {
    _services[std::type_index(typeid(T))] = std::move(service);
  }
  template <typename T>
  T* find() const {
    auto it = _services.find(std::type_index(typeid(T)));
    return it == _services.end() ? nullptr : static_cast<T*>(it->second.get());
  }
  // Throws ServiceMissing when T was not registered.
  template <typename T>
  T& get() const {
    if (T* service = find<T>()) return *service;
    throw ServiceMissing(std::string("platform service not registered: ") + typeid(T).name());
  }
  template <typename T>
  bool has() const {
    return find<T>() != nullptr;
  }
  void clear() { _services.clear(); }

 private:
  std::map<std::type_index, std::shared_ptr<void>> _services;
};

// One registration: the service's name and the step that registers it.
struct ServiceRegistration {
  std::string name;
  std::function<void(ServiceRegistry&)> registerInto;
};

// Runs every registration in order, each in its own guard: one that throws
// writes one console line naming the service and the error, and the next
// one runs. Never throws. Returns how many failed.
int runRegistrations(ServiceRegistry& registry, const std::vector<ServiceRegistration>& registrations,
                     const foundation::ConsoleWriter& console = foundation::stdoutConsole());

}  // namespace platform
