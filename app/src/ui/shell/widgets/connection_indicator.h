#pragma once

#include <QLabel>

#include "state/store.h"

namespace ui::shell {

// The printer's link: an icon in the active colour while the printer is
// connected, muted otherwise, with "Connected"/"Not connected" as tooltip.
class ConnectionIndicator : public QLabel {
  Q_OBJECT

 public:
  ConnectionIndicator(app_state::Store& store, QWidget* parent = nullptr);
  bool connectedShown() const { return _connected; }

 private:
  void render();
  bool _connected = false;
};

}  // namespace ui::shell
