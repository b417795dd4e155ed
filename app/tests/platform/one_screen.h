#pragma once

#include <vector>

#include <QRect>
#include <QString>

#include "platform/screen_info.h"

namespace testing_support {

// One screen whose available area the test chooses (the offscreen
// platform's own screen is only 800 × 600).
class OneScreen final : public platform::ScreenInfo {
 public:
  std::vector<platform::ScreenDescription> screens() const override {
    return {{QStringLiteral("cab"), area, area, 1.0, true}};
  }

  QRect area{0, 0, 1280, 800};
};

}  // namespace testing_support
