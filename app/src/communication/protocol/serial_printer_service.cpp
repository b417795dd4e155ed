/*
 * Routes integer entity writes to the matching accessor or command of the module, and turns ping
 * answers into entity values for whoever listens. Each operation is a coroutine that starts its
 * request through _meta and then waits, and the service can be destroyed during that wait. After a
 * wait the code therefore uses local copies, or checks that the object still exists before it
 * emits.
 */
#include "communication/protocol/serial_printer_service.h"

#include <QPointer>

namespace communication {

// The sender captures the engine's address and not this, so a send does not depend on the service.
// The engine and the logger are held by reference and must outlive it.
SerialPrinterService::SerialPrinterService(PacketProtocol& protocol, foundation::Logger& log, QObject* parent)
    : QObject(parent),
      _protocol(protocol),
      _log(log),
      _meta([p = &protocol](QuarnelCommandId command,
                            Bytes payload) { return p->sendCommand(command, std::move(payload)); },
            log) {}

QCoro::Task<> SerialPrinterService::setEntity(EntityValue value) {
  // Everything used after a wait is copied first: the service may go.
  foundation::Logger* log = &_log;
  const QuarnelMeta& meta = _meta;
  // Filled by the case that matches, so that one await and one error path below serve all the
  // writes.
  std::optional<QCoro::Task<>> write;
  std::string refusal;
  using E = EntityId;
  switch (value.entity()) {
    case E::pixelWidth: write.emplace(meta.pixelWidth.set(value.value)); break;
    case E::columnWidth: write.emplace(meta.columnWidth.set(value.value)); break;
    case E::realCutTime: write.emplace(meta.realCutTime.set(value.value)); break;
    case E::boldLevel: write.emplace(meta.boldLevel.set(value.value)); break;
    case E::fontType: write.emplace(meta.fontType.set(value.value)); break;
    case E::spaceWidth: write.emplace(meta.spaceWidth.set(value.value)); break;
    case E::tiltHead: write.emplace(meta.tiltHead.set(value.value)); break;
    case E::powerPlane:
    case E::moveArm:
      try {
        // An exception thrown by the call itself, before there is a task to await, is kept as a
        // refusal.
        write.emplace(value.entity() == E::powerPlane ? meta.operationalMode.execute(value.value)
                                                      : meta.moveArm.execute(value.value));
      } catch (const std::exception& e) {
        refusal = e.what();
      }
      break;
    case E::epochTime:
    case E::text:
    case E::print:
    case E::cleanNozzles:
    case E::systemReset: {
      const auto entity = QuarnelEntityModel::byId(value.id);
      refusal = "type error: entity " + std::to_string(value.id) + " (" + (entity ? entity->name : "?") +
                ") does not take an integer value";
      break;
    }
    default: co_return;
  }
  if (!refusal.empty()) {
    log->e("SerialPrinterService: setEntity error " + refusal);
    co_return;
  }
  std::string failure;
  try {
    co_await std::move(*write);
  } catch (const std::exception& e) {
    failure = e.what();
  }
  if (!failure.empty()) log->e("SerialPrinterService: setEntity error " + failure);
}

QCoro::Task<> SerialPrinterService::sendPing() {
  QPointer<SerialPrinterService> self(this);
  auto task = _meta.ping.get();
  const PingResponse ping = co_await std::move(task);
  // The pointer turns null when the service is destroyed during the wait; emitting would then
  // touch a dead object.
  if (!self) co_return;
  emit entityValue({EntityId::powerPlane, ping.powerPlaneActive});
  emit entityValue({EntityId::armPosition, ping.armPosition});
  emit entityValue({EntityId::swordHome, ping.swordHome});
  emit entityValue({EntityId::tiltUp, ping.tiltUp});
  emit entityValue({EntityId::softwareVersion, ping.version});
  emit entityValue({EntityId::pressureSensor, ping.pressureSensor});
}

QCoro::Task<bool> SerialPrinterService::testConnection() {
  foundation::Logger* log = &_log;
  try {
    auto task = _meta.ping.get();
    const PingResponse ping = co_await std::move(task);
    log->i("SerialPrinterService: testConnection " + ping.toString());
    co_return true;
  } catch (...) {
    // Any exception, a failed ping included, counts as no connection and is not logged.
    co_return false;
  }
}

}  // namespace communication
