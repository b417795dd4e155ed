#pragma once

#include <functional>
#include <memory>

#include <QObject>
#include <qcoro/qcorotask.h>

#include "foundation/timer.h"
#include "gps/gps.h"
#include "ui/pages/gps/gps_selection.h"
#include "ui/pages/gps/gps_strings.h"

class QWidget;

namespace ui {

class GpsProvideScope;

// What the GPS views need from around them.
struct GpsPageServices {
  gps::Gps& gps;
  GpsStringsHolder& strings;
  foundation::TimerFactory& timers = foundation::TimerFactory::system();
  // Opens the mirror set-up dialog over `parent` and ends when it closes:
  // true when the set-up succeeded and the dialog was closed after it. Empty:
  // no set-up can be started (the button is disabled).
  std::function<QCoro::Task<bool>(QWidget* parent)> openMirrorSetup = {};
  // Makes the current-position map in the page's lower part. Empty: the
  // place stays empty.
  std::function<QWidget*(GpsProvideScope& scope, QWidget* parent)> currentPositionMap = {};
};

// The GPS parts handed down to the views of one GPS page tree: the GPS
// component and its repositories and holders (ready-made, owned by the
// component), the texts, and two selection holders of its own, made when
// first asked for and ended with the scope. A child of the page it serves.
class GpsProvideScope : public QObject {
  Q_OBJECT

 public:
  explicit GpsProvideScope(GpsPageServices services, QObject* parent = nullptr);
  ~GpsProvideScope() override;

  gps::Gps& gps() const { return _services.gps; }
  gps::PortConfigRepository& portConfig() const { return gps().portConfigRepository(); }
  gps::PortEnumeratorRepository& portEnumerator() const { return gps().portEnumeratorRepository(); }
  gps::SerialPortConnectionCubit& connection() const { return gps().serialPortConnectionCubit(); }
  gps::TrackLogCubit& trackLog() const { return gps().trackLogCubit(); }
  gps::NmeaParserCubit& nmeaParser() const { return gps().nmeaParserCubit(); }
  GpsStringsHolder& strings() const { return _services.strings; }
  const GpsPageServices& services() const { return _services; }

  PortNameSelectionCubit& portNameSelection();
  BaudRateCubit& baudRate();

 private:
  GpsPageServices _services;
  std::unique_ptr<PortNameSelectionCubit> _portNameSelection;
  std::unique_ptr<BaudRateCubit> _baudRate;
};

}  // namespace ui
