#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <QObject>
#include <qcoro/qcorotask.h>

#include "foundation/timer.h"
#include "foundation/lifetime.h"

namespace serialport {
class UsbSerialDataProvider;
}

namespace gps {

struct GpsPortCandidate {
  std::string portName;
  int baudRate = 0;
  std::string sentence;  // the first valid sentence heard

  friend bool operator==(const GpsPortCandidate&, const GpsPortCandidate&) = default;
  std::string toString() const {
    return "GpsPortCandidate(portName: " + portName + ", baudRate: " + std::to_string(baudRate) +
           ", sentence: " + sentence + ")";
  }
};

// Probes candidate ports at a few baud rates, one probe at a time, and
// reports the first port that talks NMEA. It never writes to a port.
class GpsPortDetector : public QObject {
  Q_OBJECT

 public:
  using Log = std::function<void(const std::string&)>;
  // The ports other parts of the system use at this moment.
  using InUse = std::function<std::set<std::string>()>;

  static constexpr std::chrono::milliseconds kListenTime{1500};
  static constexpr std::chrono::seconds kOpenLimit{5};
  static const std::vector<int> kDetectorRates;  // 4800, 9600, 38400, 115200

  explicit GpsPortDetector(foundation::TimerFactory& timers = foundation::TimerFactory::system(),
                           QObject* parent = nullptr);
  ~GpsPortDetector() override;

  // Every usable candidate at the first rate, then every one at the next
  // rate, and so on; excluded ports are logged as skipped and never opened.
  // `inUseNow`, when given, is asked again before every probe: a port it
  // names (the printer's, chosen while the detection runs) is skipped from
  // then on.
  QCoro::Task<std::optional<GpsPortCandidate>> detect(std::set<std::string> excluded, Log log,
                                                      std::vector<std::string> candidates, InUse inUseNow = {});
  // The first valid sentence heard on `port` at `baudRate`, or none.
  QCoro::Task<std::optional<std::string>> probe(std::string port, int baudRate, Log log);

  // Another part of the system takes `port` now: a probe that holds it
  // closes it at once (before this returns) and ends without a sentence.
  void release(const std::string& port);

 private:
  // The probe holding a port now.
  struct Probing {
    std::string port;
    std::weak_ptr<serialport::UsbSerialDataProvider> provider;
    Log log;
  };

  foundation::TimerFactory& _timers;
  std::optional<Probing> _probing;
  foundation::Lifetime _lifetime;
};

}  // namespace gps
