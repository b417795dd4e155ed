#pragma once

#include <cstdint>
#include <vector>

#include <QObject>

namespace foundation {

using Bytes = std::vector<std::uint8_t>;

// A byte channel over one opening of one serial port. Received bytes arrive
// as chunks through `received` (never empty, in order); `closed` is emitted
// once when the channel ends (closed by its owner or the port is gone), and
// nothing is received after it. `write` queues one chunk to be sent; chunks
// go out in the order they were written. A provider serves one opening: a
// new connection makes a new provider.
class SerialDataProvider : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;
  ~SerialDataProvider() override;

  // Queues one chunk for sending. Ignored once the provider is closed.
  virtual void write(Bytes chunk) = 0;
  // True once the channel has ended.
  virtual bool isClosed() const = 0;
  // True when the channel's owner closed it (not the port going away).
  virtual bool closedByOwner() const { return false; }

 signals:
  void received(const foundation::Bytes& chunk);
  void closed();
};

}  // namespace foundation
