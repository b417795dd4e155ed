#pragma once

#include <string>

#include <QColor>
#include <QToolButton>

#include "gps/nmea_parser_cubit.h"

namespace services {
class DevicePosition;
}  // namespace services

namespace ui::shell {

// The colours the GPS indicators take.
enum class GpsIndicatorTone { grey, red, yellow, green };
QColor gpsIndicatorColor(GpsIndicatorTone tone);

// What the fix indicator shows: grey while the position is paused, else
// red without a position and green with one.
struct GpsFixViewModel {
  bool paused = false;
  bool hasPosition = false;

  static GpsFixViewModel from(const services::DevicePosition& position);
  GpsIndicatorTone tone() const;
  friend bool operator==(const GpsFixViewModel&, const GpsFixViewModel&) = default;
};

// The app bar's satellite button over the device position: pressing pauses
// the receiver's positions (the position and the track stand still) or
// resumes them.
class GpsFixIndicator : public QToolButton {
  Q_OBJECT
 public:
  explicit GpsFixIndicator(services::DevicePosition& position, QWidget* parent = nullptr);

  GpsIndicatorTone tone() const { return _model.tone(); }
  int redraws() const { return _redraws; }

 private:
  void take(const GpsFixViewModel& model);
  void render(const GpsFixViewModel& model);

  GpsFixViewModel _model;
  int _redraws = 0;
};

// What the parser status shows: the kind of the parser's state, and its
// message for an error.
struct NmeaParserStatusViewModel {
  gps::NmeaParserState::Kind kind = gps::NmeaParserState::Kind::initial;
  std::string error;

  static NmeaParserStatusViewModel from(const gps::NmeaParserState& state);
  GpsIndicatorTone tone() const;
  // English in every language: "Error: " + message, "Position fixed",
  // "Waiting for fix" or "No data".
  QString tooltip() const;
  // What a screen reader says, in the program's language ("gps.parserError"
  // with the message, "gps.parserFixed", "gps.parserWaiting",
  // "gps.parserNoData").
  QString name() const;
  friend bool operator==(const NmeaParserStatusViewModel&, const NmeaParserStatusViewModel&) = default;
};

// The app bar's GPS-fix icon in the parser state's colour, its tooltip
// saying the state in English and its accessible name in the program's
// language.
class NmeaParserStatus : public QToolButton {
  Q_OBJECT
 public:
  explicit NmeaParserStatus(gps::NmeaParserCubit& parser, QWidget* parent = nullptr);

  GpsIndicatorTone tone() const { return _model.tone(); }
  int redraws() const { return _redraws; }

 private:
  void render(const NmeaParserStatusViewModel& model);

  NmeaParserStatusViewModel _model;
  int _redraws = 0;
};

// Both indicators side by side, for the app bar.
QWidget* makeGpsIndicators(services::DevicePosition& position, gps::NmeaParserCubit& parser, QWidget* parent);

}  // namespace ui::shell
