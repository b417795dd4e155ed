/*
 * Turns numbers, texts and instants into command payloads and turns answers back into values. The
 * timestamp encoder rounds to whole seconds and hands the result to the integer encoder, whose
 * upper limit therefore also bounds the dates that can be sent. The timestamp decoder runs its own
 * loop, so that it can refuse a number that is too large instead of wrapping.
 */
#include "communication/protocol/payload_transcoder.h"

#include <cmath>

#include <QString>

#include "communication/types/format_exception.h"

namespace communication {

Bytes IntValue::fromInt(std::int64_t value, int width) {
  if (value > 4294967295LL) throw FormatException("int to large");
  Bytes bytes(static_cast<std::size_t>(width));
  auto bits = static_cast<std::uint64_t>(value);
  // Filled from the last byte backwards, so the lowest 8 bits end up last: 4000 at width 2 gives
  // 0F A0.
  for (int i = width - 1; i >= 0; --i) {
    bytes[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(bits & 0xFF);
    bits >>= 8;
  }
  return bytes;
}

std::int64_t IntValue::toInt(const Bytes& bytes) {
  std::uint64_t value = 0;
  for (auto b : bytes) value = (value << 8) | b;
  return static_cast<std::int64_t>(value);
}

Bytes TextValue::fromText(const std::string& utf8) {
  const QString text = QString::fromStdString(utf8);
  Bytes bytes;
  bytes.reserve(static_cast<std::size_t>(text.size()));
  // Going through QString makes é, two bytes in UTF-8, a single unit and so the single byte E9.
  for (QChar c : text) bytes.push_back(static_cast<std::uint8_t>(c.unicode() & 0xFF));
  return bytes;
}

std::string TextValue::toText(const Bytes& bytes) {
  return QString::fromLatin1(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()))
      .toStdString();
}

Bytes UnixTimestamp::fromDateTime(const shared_kernel::DateTime& time) {
  const double seconds = static_cast<double>(time.millisecondsSinceEpoch()) / 1000.0;
  return IntValue::fromInt(static_cast<std::int64_t>(std::round(seconds)), 4);
}

shared_kernel::DateTime UnixTimestamp::toDateTime(const Bytes& bytes) {
  // The module's clock is a 32-bit count of seconds. A longer answer (a
  // module in its bootloader answers this command too) is refused unless its
  // extra leading bytes are zero, before anything can overflow.
  constexpr std::uint64_t kMaxSeconds = 4294967295ULL;
  std::uint64_t seconds = 0;
  for (auto b : bytes) {
    seconds = (seconds << 8) | b;
    if (seconds > kMaxSeconds) {
      throw FormatException("epochTime: the module's clock answer (" + std::to_string(bytes.size()) +
                            " bytes) is out of range");
    }
  }
  // Widened to 64 bits before the multiplication, where even the largest count of seconds fits. An
  // empty answer gives 0, the epoch itself.
  return shared_kernel::DateTime::fromMicrosecondsSinceEpoch(static_cast<std::int64_t>(seconds) * 1000000, false);
}

}  // namespace communication
