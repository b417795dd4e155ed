#pragma once

#include <memory>
#include <utility>

namespace services {

// One object of the composition root, installed as its accessor's object
// while it lives: `install(object)` makes it the accessor's and returns the
// one it replaces, which the accessor gets back before this object goes.
template <typename T, auto install>
struct Installed {
  template <typename... Args>
  explicit Installed(Args&&... args)
      : object(std::make_unique<T>(std::forward<Args>(args)...)), previous(install(object.get())) {}
  ~Installed() { install(previous); }
  Installed(const Installed&) = delete;
  Installed& operator=(const Installed&) = delete;

  std::unique_ptr<T> object;
  decltype(install(nullptr)) previous;
};

}  // namespace services
