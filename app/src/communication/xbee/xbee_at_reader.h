#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>

#include <QPointer>
#include <qcoro/qcorotask.h>

#include "communication/xbee/xbee_identity.h"
#include "foundation/async.h"
#include "foundation/logger.h"
#include "foundation/serial_data_provider.h"
#include "foundation/timer.h"
#include "shared_kernel/text_form.h"

namespace communication {

// A register answer: white space removed, "OK", "ERROR" and non-hexadecimal
// texts give none.
std::optional<std::int64_t> parseXbeeHexResponse(const std::string& text);

// Assembles the modem's answer lines (ended by carriage returns) from the
// received chunks and hands them out one at a time.
class XbeeResponseBuffer {
 public:
  XbeeResponseBuffer(foundation::SerialDataProvider& provider, std::chrono::milliseconds lineTimeout,
                     foundation::TimerFactory& timers = foundation::TimerFactory::system());
  ~XbeeResponseBuffer();
  XbeeResponseBuffer(const XbeeResponseBuffer&) = delete;
  XbeeResponseBuffer& operator=(const XbeeResponseBuffer&) = delete;

  // The next complete non-blank line, or none when none comes within the
  // line time-out.
  QCoro::Task<std::optional<std::string>> nextLine();
  void clear();
  void dispose();

 private:
  void onChunk(const foundation::Bytes& chunk);
  void drain();

  std::chrono::milliseconds _lineTimeout;
  std::string _text;
  std::deque<std::string> _lines;
  std::shared_ptr<foundation::Pending<std::optional<std::string>>> _request;
  std::unique_ptr<foundation::Timer> _timer;
  QMetaObject::Connection _subscription;
};

// Reads the radio's identity in AT command mode, before the packet protocol
// starts on the port: guard time, "+++", "ATDL", "ATMY", "ATCN".
class XbeeAtReader {
 public:
  explicit XbeeAtReader(foundation::SerialDataProvider& provider,
                        std::chrono::milliseconds guardTime = std::chrono::milliseconds(1100),
                        std::chrono::milliseconds lineTimeout = std::chrono::milliseconds(2500),
                        foundation::Logger& log = foundation::logger(),
                        foundation::TimerFactory& timers = foundation::TimerFactory::system());

  // The identity, or none when no modem answers or anything fails. Never fails.
  QCoro::Task<std::optional<XbeeIdentity>> read();

 private:
  QPointer<foundation::SerialDataProvider> _provider;
  std::chrono::milliseconds _guardTime;
  std::chrono::milliseconds _lineTimeout;
  foundation::Logger* _log;
  foundation::TimerFactory* _timers;
};

}  // namespace communication

SHARED_KERNEL_STD_HASH(communication::XbeeIdentity);
