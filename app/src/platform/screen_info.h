/*
 * Describes the displays as plain values behind an interface, so callers can keep and compare them
 * without holding a QScreen.
 */
#pragma once

#include <vector>

#include <QRect>
#include <QString>

namespace platform {

struct ScreenDescription {
  QString name;
  QRect geometry;
  QRect availableGeometry;
  // Physical pixels per logical pixel; a geometry 1920 wide at 2.0 covers 3840 physical pixels.
  double scaleFactor = 1.0;
  bool primary = false;

  bool operator==(const ScreenDescription&) const = default;
};

// The displays of the machine.
class ScreenInfo {
 public:
  virtual ~ScreenInfo() = default;
  virtual std::vector<ScreenDescription> screens() const = 0;
};

// QScreen.
class QtScreenInfo final : public ScreenInfo {
 public:
  std::vector<ScreenDescription> screens() const override;
};

}  // namespace platform
