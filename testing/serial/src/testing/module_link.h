#pragma once

#include <memory>

#include <QObject>
#include <QSocketNotifier>

#include "foundation/serial_data_provider.h"

namespace testing_support {

using foundation::Bytes;

// The far end of a serial link, as the printer module (or a radio modem)
// sees it: bytes the application wrote arrive through `received`; `send`
// puts bytes on the line towards the application.
class ModuleLink : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;
  virtual void send(const Bytes& bytes) = 0;

 signals:
  void received(const foundation::Bytes& chunk);
};

// The far end over the master side of a pseudo-terminal.
class PtyEndpoint : public ModuleLink {
  Q_OBJECT

 public:
  explicit PtyEndpoint(int masterFd, QObject* parent = nullptr);
  void send(const Bytes& bytes) override;

 private:
  void readAvailable();

  int _fd;
  QSocketNotifier _notifier;
};

// An in-memory serial link: `provider()` is the application's side, the
// pair itself the module's. Bytes cross in either direction on the next
// turn of the event loop, in order, as they would over a port.
class MemorySerialLink : public ModuleLink {
  Q_OBJECT

 public:
  explicit MemorySerialLink(QObject* parent = nullptr);
  ~MemorySerialLink() override;

  foundation::SerialDataProvider& provider();
  void send(const Bytes& bytes) override;
  // The port goes away: the provider's input ends.
  void unplug();

 private:
  class Provider;
  std::unique_ptr<Provider> _provider;
};

}  // namespace testing_support
