/*
 * Reads the DL and MY registers of an XBee radio over a serial link by switching it to command
 * mode for a moment. The response buffer collects incoming bytes, cuts them into lines at carriage
 * returns and hands them out one per request, or nothing once the timeout has passed. The reader
 * waits for the guard time, sends +++, queries the registers one after the other and leaves
 * command mode again. The provider may vanish during a wait, so it is checked before it is used
 * again.
 */
#include "communication/xbee/xbee_at_reader.h"

#include <cctype>
#include <cstdio>

#include "shared_kernel/text_form.h"

namespace communication {
namespace {

std::string hexUpper(std::int64_t value) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%llX", static_cast<unsigned long long>(value));
  return buf;
}

std::string trimmed(const std::string& text) {
  std::size_t begin = 0, end = text.size();
  while (begin < end && std::isspace(static_cast<unsigned char>(text[begin]))) ++begin;
  while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
  return text.substr(begin, end - begin);
}

// Adds no line end: AT commands bring their own carriage return, and +++ must go out without one.
void sendText(foundation::SerialDataProvider& provider, const std::string& text) {
  provider.write(foundation::Bytes(text.begin(), text.end()));
}

}  // namespace

std::string XbeeIdentity::label() const { return hexUpper(dl); }

// DL is printed in hexadecimal but MY in decimal: 255 and 16 give DL: FF, MY: 16.
std::string XbeeIdentity::toString() const {
  return "XbeeIdentity(DL: " + hexUpper(dl) + ", MY: " + (my ? std::to_string(*my) : std::string("-")) + ")";
}

std::size_t XbeeIdentity::hash() const { return shared_kernel::hashRecord("XbeeIdentity", dl, my); }

std::optional<std::int64_t> parseXbeeHexResponse(const std::string& text) {
  std::string rest;
  for (char c : text) {
    // White space is dropped everywhere, so a line feed left over from the previous line does no
    // harm.
    if (!std::isspace(static_cast<unsigned char>(c))) rest += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  if (rest.empty() || rest == "OK" || rest == "ERROR") return std::nullopt;
  // Fifteen hex digits are 60 bits and fit the signed 64-bit result; longer text is refused before
  // it could overflow.
  if (rest.size() > 15) return std::nullopt;
  std::int64_t value = 0;
  for (char c : rest) {
    if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
    // For 1A the value goes from 1 to 1 * 16 + 10 = 26.
    value = value * 16 + (std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : c - 'A' + 10);
  }
  return value;
}

// ---- XbeeResponseBuffer ----

XbeeResponseBuffer::XbeeResponseBuffer(foundation::SerialDataProvider& provider, std::chrono::milliseconds lineTimeout,
                                       foundation::TimerFactory& timers)
    : _lineTimeout(lineTimeout), _timer(timers.createTimer()) {
  _timer->setSingleShot(true);
  QObject::connect(_timer.get(), &foundation::Timer::timeout, _timer.get(), [this] {
    // The request is taken out of the member before it is completed, so that whatever the
    // completion sets off finds no stale request.
    if (auto request = std::exchange(_request, nullptr)) request->complete(std::nullopt);
  });
  // The timer serves as context object, so the connection ends with it at the latest.
  _subscription = QObject::connect(&provider, &foundation::SerialDataProvider::received, _timer.get(),
                                   [this](const foundation::Bytes& chunk) { onChunk(chunk); });
}

XbeeResponseBuffer::~XbeeResponseBuffer() {
  // Input is cut off first, then the timer; a request still open is completed empty so that its
  // waiter does not hang.
  dispose();
  _timer->stop();
  if (auto request = std::exchange(_request, nullptr)) request->complete(std::nullopt);
}

void XbeeResponseBuffer::onChunk(const foundation::Bytes& chunk) {
  for (auto b : chunk) {
    // ASCII; anything above 127 becomes the replacement character.
    if (b < 128) {
      _text += static_cast<char>(b);
    } else {
      _text += "\xEF\xBF\xBD";
    }
  }
  drain();
}

void XbeeResponseBuffer::drain() {
  // Without a carriage return the text is kept, since a line can arrive in several chunks, such as
  // O and then K followed by the return.
  if (_text.find('\r') == std::string::npos) return;
  std::size_t start = 0;
  for (std::size_t cr; (cr = _text.find('\r', start)) != std::string::npos; start = cr + 1) {
    std::string line = _text.substr(start, cr - start);
    // Blank lines are dropped and do not answer a request.
    if (!trimmed(line).empty()) _lines.push_back(std::move(line));
  }
  // An unfinished tail stays for the next chunk: OK, return, 12 queues OK and keeps 12.
  _text.erase(0, start);
  // A request gets one line; further lines stay queued for later calls.
  if (_request && !_lines.empty()) {
    auto request = std::exchange(_request, nullptr);
    _timer->stop();
    std::string line = std::move(_lines.front());
    _lines.pop_front();
    request->complete(std::move(line));
  }
}

QCoro::Task<std::optional<std::string>> XbeeResponseBuffer::nextLine() {
  if (!_lines.empty()) {
    std::string line = std::move(_lines.front());
    _lines.pop_front();
    co_return line;
  }
  if (_request) _request->complete(std::nullopt);  // replaced by the new one
  auto request = foundation::Pending<std::optional<std::string>>::make();
  _request = request;
  _timer->start(_lineTimeout);
  auto line = request->consume();
  // No member is used after this wait, so the buffer may be destroyed meanwhile.
  co_return co_await line;
}

// Drops received text but leaves an open request waiting.
void XbeeResponseBuffer::clear() {
  _text.clear();
  _lines.clear();
}

void XbeeResponseBuffer::dispose() { QObject::disconnect(_subscription); }

// ---- XbeeAtReader ----

XbeeAtReader::XbeeAtReader(foundation::SerialDataProvider& provider, std::chrono::milliseconds guardTime,
                           std::chrono::milliseconds lineTimeout, foundation::Logger& log,
                           foundation::TimerFactory& timers)
    : _provider(&provider), _guardTime(guardTime), _lineTimeout(lineTimeout), _log(&log), _timers(&timers) {}

namespace {

QCoro::Task<std::optional<std::int64_t>> readRegister(foundation::SerialDataProvider& provider,
                                                       XbeeResponseBuffer& buffer, const std::string& name) {
  // Removes late input, which would otherwise be taken for the answer to this command.
  buffer.clear();
  // The name may be a temporary of the caller that is gone after the wait, so it is used before
  // it. This works because a QCoro task starts running at the call.
  sendText(provider, "AT" + name + "\r");
  auto next = buffer.nextLine();
  const auto line = co_await std::move(next);
  if (!line) co_return std::nullopt;
  co_return parseXbeeHexResponse(*line);
}

QCoro::Task<> leaveCommandMode(foundation::SerialDataProvider& provider, XbeeResponseBuffer& buffer) {
  buffer.clear();
  sendText(provider, "ATCN\r");
  auto next = buffer.nextLine();
  // The answer is awaited but ignored; with none, the wait ends at the line timeout.
  co_await std::move(next);
}

QCoro::Task<std::optional<XbeeIdentity>> readIdentity(QPointer<foundation::SerialDataProvider> provider,
                                                      std::chrono::milliseconds guardTime,
                                                      std::chrono::milliseconds lineTimeout,
                                                      foundation::Logger* log, foundation::TimerFactory* timers) {
  if (!provider) co_return std::nullopt;
  auto buffer = std::make_unique<XbeeResponseBuffer>(*provider, lineTimeout, *timers);
  auto gone = [&] { return !provider; };

  // The radio accepts +++ only after a pause in the data sent to it.
  auto guard = foundation::delay(*timers, guardTime);
  co_await std::move(guard);
  if (gone()) co_return std::nullopt;
  // Ordinary traffic received during the pause must not pass for the answer.
  buffer->clear();

  sendText(*provider, "+++");
  auto first = buffer->nextLine();
  const auto ok = co_await std::move(first);
  std::string upper = ok.value_or("");
  for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // OK may stand anywhere in the line, because other data can precede it. Without it no command
  // mode is assumed, so no ATCN is sent.
  if (!ok || upper.find("OK") == std::string::npos || gone()) {
    log->d("xbee: no answer to +++, staying out of the way");
    co_return std::nullopt;
  }

  auto readDl = readRegister(*provider, *buffer, "DL");
  const auto dl = co_await std::move(readDl);
  if (gone()) co_return std::nullopt;
  if (!dl) {
    // Without DL there is no identity, but command mode still has to be left.
    auto exit = leaveCommandMode(*provider, *buffer);
    co_await std::move(exit);
    co_return std::nullopt;
  }
  auto readMy = readRegister(*provider, *buffer, "MY");
  const auto my = co_await std::move(readMy);
  if (gone()) co_return std::nullopt;
  auto exit = leaveCommandMode(*provider, *buffer);
  co_await std::move(exit);
  // MY may be empty here; DL alone is enough. The provider is not needed any more, so it is not
  // checked again.
  co_return XbeeIdentity{*dl, my};
}

}  // namespace

QCoro::Task<std::optional<XbeeIdentity>> XbeeAtReader::read() {
  // Copies for use after the wait, when the reader itself may be gone; the logger is still needed
  // in the handler.
  auto provider = _provider;
  auto guardTime = _guardTime;
  auto lineTimeout = _lineTimeout;
  auto* log = _log;
  auto* timers = _timers;
  try {
    auto task = readIdentity(provider, guardTime, lineTimeout, log, timers);
    co_return co_await std::move(task);
  } catch (const std::exception& e) {
    log->d(std::string("xbee: could not read the identity: ") + e.what());
    co_return std::nullopt;
  }
}

}  // namespace communication
