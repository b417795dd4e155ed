/*
 * Loads the test libserialport and steers it through C functions looked up by name at each call.
 * The constructor sets LIBSERIALPORT_PATH before opening the library, so `use()` has to run before
 * the code under test loads its own. One instance serves the whole process and holds the handle,
 * which is never closed here. It also owns the configure listener, which the library reaches
 * through a plain function pointer and a user pointer.
 */
#include "testing/fake_serial_ports.h"

#include <dlfcn.h>

#include <cstdlib>
#include <stdexcept>
#include "build_paths.h"

namespace testing_support {
namespace {

template <typename Fn>
Fn bind(void* handle, const char* name) {
  // The cast is unchecked: `Fn` must match the C function's real signature, or the call is
  // undefined behaviour. Only a missing symbol is caught.
  auto fn = reinterpret_cast<Fn>(dlsym(handle, name));
  if (!fn) throw std::runtime_error(std::string("test libserialport lacks ") + name);
  return fn;
}

}  // namespace

FakeSerialPorts::FakeSerialPorts() {
  setenv("LIBSERIALPORT_PATH", build_paths::fakeSerialportLibrary, 1);
  // The same path opened by the code under test gives the same loaded copy.
  _handle = dlopen(build_paths::fakeSerialportLibrary, RTLD_NOW | RTLD_LOCAL);
  if (!_handle) throw std::runtime_error(std::string("cannot load the test libserialport: ") + dlerror());
}

FakeSerialPorts& FakeSerialPorts::use() {
  // Built on the first call; if the constructor throws, the next call tries again.
  static FakeSerialPorts ports;
  return ports;
}

void FakeSerialPorts::declare(const std::string& name, const std::string& device,
                              const FakePortDescriptors& d) {
  using Fn = void (*)(const char*, const char*, const char*, const char*, const char*, const char*);
  bind<Fn>(_handle, "fake_sp_declare_port")(name.c_str(), device.c_str(), d.description.c_str(),
                                            d.manufacturer.c_str(), d.product.c_str(), d.serial.c_str());
}

void FakeSerialPorts::remove(const std::string& name) {
  bind<void (*)(const char*)>(_handle, "fake_sp_remove_port")(name.c_str());
}

void FakeSerialPorts::unplug(const std::string& name) {
  bind<void (*)(const char*)>(_handle, "fake_sp_unplug")(name.c_str());
}

FakePortConfig FakeSerialPorts::config(const std::string& name) const {
  using Fn = int (*)(const char*, int*, int*, int*, int*, int*);
  // Each field starts at -1, which is what the caller sees where the library writes nothing.
  FakePortConfig c;
  bind<Fn>(_handle, "fake_sp_port_config")(name.c_str(), &c.baud, &c.bits, &c.parity, &c.stopbits, &c.flow);
  return c;
}

int FakeSerialPorts::descriptorReads() const { return bind<int (*)()>(_handle, "fake_sp_descriptor_reads")(); }

void FakeSerialPorts::onConfigured(std::function<void(const std::string& name, int baud)> listener) {
  using Hook = void (*)(void*, const char*, int);
  using Fn = void (*)(Hook, void*);
  _configured = std::move(listener);
  // Without captures the lambda converts to a C function pointer, so the instance travels as
  // `user`.
  Hook hook = [](void* user, const char* name, int baud) {
    auto& self = *static_cast<FakeSerialPorts*>(user);
    if (self._configured) self._configured(name, baud);
  };
  bind<Fn>(_handle, "fake_sp_set_configure_hook")(_configured ? hook : nullptr, this);
}

void FakeSerialPorts::reset() { bind<void (*)()>(_handle, "fake_sp_reset")(); }

}  // namespace testing_support
