#pragma once

#include <QObject>
#include <qcoro/qcorotask.h>

#include "communication/protocol/packet_protocol.h"
#include "communication/protocol/quarnel_entity_model.h"
#include "communication/protocol/quarnel_meta.h"

namespace communication {

// The printer state's way to a connected module: the typed accessor table
// over one engine, pings turned into entity values, entity writes by id.
class SerialPrinterService : public QObject {
  Q_OBJECT

 public:
  explicit SerialPrinterService(PacketProtocol& protocol, foundation::Logger& log = foundation::logger(),
                                QObject* parent = nullptr);

  const QuarnelMeta& meta() const { return _meta; }
  PacketProtocol& protocol() { return _protocol; }

  // Writes one entity value by its id. Never fails: refusals and failed
  // writes are logged; ids without a write are ignored.
  QCoro::Task<> setEntity(EntityValue value);
  // Pings the module and emits the answer as entity values (power plane,
  // arm position, sword home, tilt, version, pressure). Fails when the ping
  // fails; nothing is emitted then.
  QCoro::Task<> sendPing();
  // True when the module answers a ping (the answer is logged).
  QCoro::Task<bool> testConnection();

 signals:
  void entityValue(const communication::EntityValue& value);

 private:
  PacketProtocol& _protocol;
  foundation::Logger& _log;
  QuarnelMeta _meta;
};

}  // namespace communication
