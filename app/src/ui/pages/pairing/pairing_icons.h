#pragma once

#include <QColor>
#include <QIcon>

#include "ui/pages/pairing/pairing_view_model.h"

namespace ui {

// The picture in `color`, drawn from a small vector outline at `size`
// logical pixels.
QIcon pairingIcon(PairingIcon icon, const QColor& color, int size = 24);

// The theme colour of a tone.
QColor pairingColor(PairingTone tone);

}  // namespace ui
