#pragma once

#include <optional>
#include <string>

#include <QObject>

namespace services {

// The serial port the printer link has open or is opening, none when it has
// none. The connection chain sets it; the GPS detection keeps away from it.
class PrinterPort : public QObject {
  Q_OBJECT

 public:
  using Value = std::optional<std::string>;

  explicit PrinterPort(QObject* parent = nullptr) : QObject(parent) {}

  const Value& current() const { return _port; }
  void set(Value port) {
    if (port == _port) return;
    _port = std::move(port);
    emit changed(_port);
  }

 signals:
  void changed(const services::PrinterPort::Value& port);

 private:
  Value _port;
};

}  // namespace services
