#pragma once

#include <QColor>
#include <QIcon>

namespace ui::workspace::forwarding::icons {

// Drawn icons of the forwarder's controls in one colour.
QIcon lorry(const QColor& colour);
QIcon flag(const QColor& colour);
QIcon addLocation(const QColor& colour);
QIcon pencil(const QColor& colour);
QIcon undo(const QColor& colour);

}  // namespace ui::workspace::forwarding::icons
