#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include <qcoro/qcorotask.h>

#include "foundation/timer.h"
#include "foundation/lifetime.h"
#include "foundation/waiter.h"
#include "serialport/usb_serial_data_provider.h"

namespace gps {

using Provider = serialport::UsbSerialDataProvider;

// Listens on an open provider for the first valid sentence (the received
// text decoded as ASCII into one buffer, searched after every chunk). Gives
// none when `limit` passes first, the provider's input ends or `lifetime`
// ends. The listening is over when it returns.
QCoro::Task<std::optional<std::string>> listenForSentence(Provider& provider, foundation::TimerFactory& timers,
                                                          std::chrono::milliseconds limit,
                                                          const foundation::Lifetime& lifetime);

// The outcome of an open that may be abandoned.
struct OpenOutcome {
  bool opened = false;
  bool timedOut = false;
  std::optional<std::string> failure;  // the open threw
};

// Opens `provider` at `baudRate`, waiting at most `limit`. A provider whose
// open finishes after the wait was abandoned is closed then.
QCoro::Task<OpenOutcome> openWithin(std::shared_ptr<Provider> provider, std::string port, int baudRate,
                                    foundation::TimerFactory& timers, std::chrono::milliseconds limit,
                                    const foundation::Lifetime& lifetime);

// Closes a provider that is no longer used and lets it go once closed.
void closeInBackground(std::shared_ptr<Provider> provider);
// How many providers handed to closeInBackground are still closing.
int providersClosing();

}  // namespace gps
