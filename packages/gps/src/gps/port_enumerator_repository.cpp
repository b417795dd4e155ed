/*
 * Lists serial ports on a repeating timer and publishes them with their descriptions. Each tick
 * may start a detached coroutine that awaits the listing, appends the virtual ports, then stores
 * and emits the result; a failed listing is only logged and leaves the earlier list in place. The
 * _listing flag keeps listings from overlapping.
 */
#include "gps/port_enumerator_repository.h"

#include <set>

#include "foundation/async.h"
#include "gps/mirror/virtual_pairs.h"
#include "serialport/usb_serial_data_provider.h"

namespace gps {

PortEnumeratorRepository::PortEnumeratorRepository(foundation::TimerFactory& timers, MirrorPortsSource mirrorPorts,
                                                   foundation::ConsoleWriter console, QObject* parent)
    : QObject(parent), _mirrorPorts(std::move(mirrorPorts)), _console(std::move(console)), _timer(timers.createTimer()) {
  connect(_timer.get(), &foundation::Timer::timeout, this, &PortEnumeratorRepository::list);
}

PortEnumeratorRepository::~PortEnumeratorRepository() { _lifetime.end(); }

void PortEnumeratorRepository::startEnumeration() {
  _timer->stop();
  _timer->start(kInterval);
}

// A listing already running is not cancelled and still publishes its result.
void PortEnumeratorRepository::stopEnumeration() { _timer->stop(); }

void PortEnumeratorRepository::list() {
  // A listing still running covers this tick.
  if (_listing) return;
  _listing = true;
  // The object and token are passed as parameters because those are copied into the coroutine's
  // frame. Captures would live in the lambda, which is gone once list returns.
  auto run = [](PortEnumeratorRepository* self, foundation::Lifetime::Token alive) -> QCoro::Task<> {
    std::optional<serialport::PortInfoList> listed;
    std::string failure;
    try {
      std::set<std::string> skip;
      if (self->_mirrorPorts) {
        if (auto mirror = self->_mirrorPorts()) skip.insert(mirror->sourcePort);
      }
      listed = co_await serialport::UsbSerialDataProvider::listPortsInfo(std::move(skip));
    } catch (const std::exception& e) {
      failure = e.what();
    }
    // Must precede any use of self, which may have been destroyed during the await.
    if (!alive) co_return;
    self->_listing = false;
    if (!listed) {
      self->_console("Gps: could not list the serial ports: " + failure);
      co_return;
    }
    std::vector<PortInfo> ports;
    ports.reserve(listed->size());
    for (const auto& [name, info] : *listed) ports.push_back({name, info.description});
    for (auto& name : virtualPortsToList({})) ports.push_back({std::move(name), {}});
    self->_ports = ports;
    emit self->portsChanged(ports);
  };
  foundation::startDetached(run(this, _lifetime.token()), "gps: port listing");
}

}  // namespace gps
