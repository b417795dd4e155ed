#include "gps/nmea_parser_cubit.h"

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
    : QObject(parent), _clock(clock), _parser(clock), _lastLine(clock.monotonic()), _silenceTimer(timers.createTimer()) {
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

void NmeaParserCubit::checkSilence() {
  if (_clock.monotonic() - _lastLine <= kSilenceLimit) return;
  // A receiver back from silence must not have its old fix published as
  // current: both records are heard anew first.
  _parser.reset();
  publish(NmeaParserState::initial());
}

void NmeaParserCubit::resetRecords() { _parser.reset(); }

void NmeaParserCubit::parseNmeaData(std::string_view line) {
  _lastLine = _clock.monotonic();
  std::optional<NmeaData> data;
  try {
    data = _parser.parse(line);
  } catch (const std::exception& e) {
    if (++_failures >= kFailuresBeforeError) {
      publish(NmeaParserState::error(std::string("Error parsing NMEA data: ") + e.what()));
    }
    return;
  }
  _failures = 0;
  if (data) {
    const Gprmc& rmc = data->rmc;
    if (rmc.valid && rmc.latitude && rmc.longitude) {
      publish(NmeaParserState::validPosition(shared_kernel::Position{
          *rmc.latitude, *rmc.longitude, data->gga.height.value_or(0), rmc.speed.value_or(0),
          rmc.course.value_or(0), rmc.time, data->gga.hdop.value_or(0)}));
    } else {
      publish(NmeaParserState::waitingForFix(rmc.time.toString() + "\n Sattelites " +
                                             shared_kernel::toText(data->gga.satellites)));
    }
  } else if (_state.kind != NmeaParserState::Kind::validPosition) {
    publish(NmeaParserState::waitingForFix("Invalid NMEA data"));
  }
}

}  // namespace gps
