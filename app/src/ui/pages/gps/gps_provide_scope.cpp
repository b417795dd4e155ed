/*
 * Makes the two selection holders on first request and returns the same ones afterwards, so the
 * drop-downs and the connect button of one page read and change the same selection.
 */
#include "ui/pages/gps/gps_provide_scope.h"

#include <utility>

namespace ui {

GpsProvideScope::GpsProvideScope(GpsPageServices services, QObject* parent)
    : QObject(parent), _services(std::move(services)) {}

GpsProvideScope::~GpsProvideScope() = default;

PortNameSelectionCubit& GpsProvideScope::portNameSelection() {
  if (!_portNameSelection) _portNameSelection = std::make_unique<PortNameSelectionCubit>(portConfig(), portEnumerator());
  return *_portNameSelection;
}

BaudRateCubit& GpsProvideScope::baudRate() {
  if (!_baudRate) _baudRate = std::make_unique<BaudRateCubit>(portConfig());
  return *_baudRate;
}

}  // namespace ui
