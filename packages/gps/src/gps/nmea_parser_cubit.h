#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <QObject>

#include "foundation/clock.h"
#include "foundation/timer.h"
#include "gps/nmea.h"
#include "shared_kernel/geo.h"

namespace gps {

// What the receiver's lines amount to.
struct NmeaParserState {
  enum class Kind {
    initial,         // no line yet, or none for more than 5 s
    waitingForFix,   // lines arrive but there is no valid fix; `message` says why
    validPosition,   // `position` is the latest fix
    error,           // 20 or more lines in a row failed; `message` holds the last failure
  };

  Kind kind = Kind::initial;
  std::string message;
  shared_kernel::Position position;

  static NmeaParserState initial() { return {}; }
  static NmeaParserState waitingForFix(std::string message) { return {Kind::waitingForFix, std::move(message), {}}; }
  static NmeaParserState validPosition(shared_kernel::Position p) { return {Kind::validPosition, {}, p}; }
  static NmeaParserState error(std::string message) { return {Kind::error, std::move(message), {}}; }

  friend bool operator==(const NmeaParserState&, const NmeaParserState&) = default;
  std::string toString() const;
};

// Turns received lines into parser states, and falls back to the initial
// state when the receiver has been silent for more than 5 s. The latest
// state is current(); changed() tells each new one (the first one also when
// it equals the initial state).
class NmeaParserCubit : public QObject {
  Q_OBJECT

 public:
  static constexpr std::chrono::seconds kSilenceCheck{1};
  static constexpr std::chrono::seconds kSilenceLimit{5};
  static constexpr int kFailuresBeforeError = 20;

  explicit NmeaParserCubit(foundation::Clock& clock = foundation::Clock::system(),
                           foundation::TimerFactory& timers = foundation::TimerFactory::system(),
                           QObject* parent = nullptr);
  ~NmeaParserCubit() override;

  const NmeaParserState& current() const { return _state; }
  // Handles one received line.
  void parseNmeaData(std::string_view line);
  // A new connection begins: the fix records heard before are forgotten, so
  // no old position is published as current.
  void resetRecords();

 signals:
  void changed(const gps::NmeaParserState& state);

 private:
  void publish(NmeaParserState state);
  // Publishes a state that does not come from the fix records.
  void publishOther(NmeaParserState state);
  void checkSilence();

  foundation::Clock& _clock;
  NmeaParser _parser;
  NmeaParserState _state;
  bool _published = false;
  // The last line's time as the silence check knows it: a line sets
  // `_heard` (no clock read a line), and the check after it takes the time
  // of the check before it, when it was not yet heard. With checks a
  // second apart, silence is told within 5 to 6 s of the last line as with
  // each line's own time.
  std::chrono::steady_clock::duration _lastLine;
  std::chrono::steady_clock::duration _lastCheck;
  bool _heard = false;
  int _failures = 0;
  // The records version the current state was worked out of; none when it
  // came from elsewhere (an error, silence, a line that is no sentence).
  std::optional<std::uint64_t> _stateOfRecords;
  std::unique_ptr<foundation::Timer> _silenceTimer;
};

}  // namespace gps
