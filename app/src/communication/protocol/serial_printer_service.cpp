#include "communication/protocol/serial_printer_service.h"

#include <iostream>

#include <QPointer>

namespace communication {

SerialPrinterService::SerialPrinterService(PacketProtocol& protocol, foundation::Logger& log, QObject* parent)
    : QObject(parent),
      _protocol(protocol),
      _log(log),
      _meta([p = &protocol](int code, Bytes payload) { return p->sendCommandRaw(code, std::move(payload)); }, log) {}

QCoro::Task<> SerialPrinterService::setEntity(EntityValue value) {
  // Everything used after a wait is copied first: the service may go.
  foundation::Logger* log = &_log;
  const QuarnelMeta& meta = _meta;
  std::optional<QCoro::Task<>> write;
  std::string refusal;
  switch (value.id) {
    case 2: write.emplace(meta.pixelWidth.set(value.value)); break;
    case 3: write.emplace(meta.columnWidth.set(value.value)); break;
    case 4: write.emplace(meta.realCutTime.set(value.value)); break;
    case 5: write.emplace(meta.boldLevel.set(value.value)); break;
    case 6: write.emplace(meta.fontType.set(value.value)); break;
    case 7: write.emplace(meta.spaceWidth.set(value.value)); break;
    case 10: write.emplace(meta.tiltHead.set(value.value)); break;
    case 9:
    case 15:
      try {
        write.emplace(value.id == 9 ? meta.operationalMode.execute(value.value) : meta.moveArm.execute(value.value));
      } catch (const std::exception& e) {
        refusal = e.what();
      }
      break;
    case 0:
    case 1:
    case 13:
    case 17:
    case 22: {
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
  if (!self) co_return;
  emit entityValue({9, ping.powerPlaneActive});
  emit entityValue({14, ping.armPosition});
  emit entityValue({18, ping.swordHome});
  emit entityValue({19, ping.tiltUp});
  emit entityValue({8, ping.version});
  emit entityValue({24, ping.pressureSensor});
}

QCoro::Task<bool> SerialPrinterService::testConnection() {
  try {
    auto task = _meta.ping.get();
    const PingResponse ping = co_await std::move(task);
    std::cout << ping.toString() << std::endl;
    co_return true;
  } catch (...) {
    co_return false;
  }
}

}  // namespace communication
