/*
 * Feeds received lines to an NMEA parser and turns its records into one published state. A line
 * can lead to a fix, to waiting or, after repeated failures, to an error, while a repeating timer
 * separately drops the state back to initial once lines stop. Both paths end in publish, which
 * suppresses repeats, and both maintain the record version by which lines that changed nothing are
 * skipped.
 */
#include "gps/nmea_parser_cubit.h"

#include <utility>

#include "shared_kernel/text_form.h"

namespace gps {

std::string NmeaParserState::toString() const {
  switch (kind) {
    case Kind::initial: return "NmeaParserInitialState()";
    case Kind::waitingForFix: return "NmeaParserWaitingForFix(message: " + message + ")";
    case Kind::validPosition: return "NmeaParserValidPosition(position: " + position.toString() + ")";
    case Kind::error: return "NmeaParserError(message: " + message + ")";
  }
  return {};
}

NmeaParserCubit::NmeaParserCubit(foundation::Clock& clock, foundation::TimerFactory& timers, QObject* parent)
    : QObject(parent),
      _clock(clock),
      _parser(clock),
      _lastLine(clock.monotonic()),
      _lastCheck(_lastLine),
      _silenceTimer(timers.createTimer()) {
  connect(_silenceTimer.get(), &foundation::Timer::timeout, this, &NmeaParserCubit::checkSilence);
  _silenceTimer->start(kSilenceCheck);
}

NmeaParserCubit::~NmeaParserCubit() = default;

void NmeaParserCubit::publish(NmeaParserState state) {
  if (_published && state == _state) return;
  _published = true;
  _state = std::move(state);
  emit changed(_state);
}

void NmeaParserCubit::publishOther(NmeaParserState state) {
  // Forgetting the version makes the next paired line publish again. Otherwise unchanged records
  // would return early in parseNmeaData and leave this error or initial state standing.
  _stateOfRecords.reset();
  publish(std::move(state));
}

void NmeaParserCubit::checkSilence() {
  const auto now = _clock.monotonic();
  // With checks at 10 s and 11 s and the last line between them, the check at 11 s sets _lastLine
  // to 10 s. The check at 15 s then sees exactly 5 s and passes; the one at 16 s sees 6 s and
  // resets.
  if (std::exchange(_heard, false)) _lastLine = _lastCheck;
  _lastCheck = now;
  if (now - _lastLine <= kSilenceLimit) return;
  // A receiver back from silence must not have its old fix published as
  // current: both records are heard anew first.
  _parser.reset();
  publishOther(NmeaParserState::initial());
}

// Only the parser's records go; the state already published stays until a later line or silence
// check replaces it.
void NmeaParserCubit::resetRecords() { _parser.reset(); }

void NmeaParserCubit::parseNmeaData(std::string_view line) {
  _heard = true;
  bool paired = false;
  try {
    paired = _parser.read(line);
  } catch (const std::exception& e) {
    // Failures 1 to 19 in a row leave the state untouched. From the 20th on, each is published
    // unless its message equals the last one.
    if (++_failures >= kFailuresBeforeError) {
      publishOther(NmeaParserState::error(std::string("Error parsing NMEA data: ") + e.what()));
    }
    return;
  }
  // A line that was read without throwing ends the run of failures, even when it gave no paired
  // records.
  _failures = 0;
  if (paired) {
    // A line that left the records as they were (most lines are neither
    // RMC nor GGA) gives the state they gave.
    const std::uint64_t version = _parser.recordsVersion();
    if (_stateOfRecords == version) return;
    const Gprmc& rmc = *_parser.lastRmc();
    const GGA& gga = *_parser.lastGga();
    if (rmc.valid && rmc.latitude && rmc.longitude) {
      // Height, speed, course and hdop fall back to 0 when absent, so a 0 in the position can also
      // mean "not reported".
      publish(NmeaParserState::validPosition(shared_kernel::Position{*rmc.latitude, *rmc.longitude,
                                                                     gga.height.value_or(0), rmc.speed.value_or(0),
                                                                     rmc.course.value_or(0), rmc.time,
                                                                     gga.hdop.value_or(0)}));
    } else {
      publish(NmeaParserState::waitingForFix(rmc.time.toString() + "\n Sattelites " +
                                             shared_kernel::toText(gga.satellites)));
    }
    _stateOfRecords = version;
  } else if (_state.kind != NmeaParserState::Kind::validPosition) {
    // Reached only without a current fix: a line that gives no pair does not displace a valid
    // position.
    publishOther(NmeaParserState::waitingForFix("Invalid NMEA data"));
  }
}

}  // namespace gps
