#pragma once

#include <optional>

#include <QObject>
#include <qcoro/qcorotask.h>

#include "i18n/app_locale.h"

class QWidget;

namespace ui {

// The stored language choice, as the language tab uses it.
class LanguagePreferenceAccess {
 public:
  virtual ~LanguagePreferenceAccess() = default;
  // The stored language; none when the device's language is followed.
  virtual QCoro::Task<std::optional<i18n::AppLocale>> current() = 0;
  // Stores the choice (none: follow the device) and switches every text of
  // the program to it. A failure leaves the texts as they were.
  virtual QCoro::Task<> set(std::optional<i18n::AppLocale> locale) = 0;
};

// The process-wide lightweight switch, as the lightweight tab uses it.
class LightweightModeAccess : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  virtual bool enabled() const = 0;
  // Stores the flag and switches; a failure leaves the switch as it was.
  virtual QCoro::Task<> set(bool enabled) = 0;

 signals:
  void changed(bool enabled);
};

// The settings page's own tabs, in their order, which the tabs of other
// features are placed after (program::Program::addSettingsTab); a feature's
// tab goes after the connection tab when it names none of these or of the
// other features' tabs.
inline constexpr char kTextFormatTab[] = "textFormat";
inline constexpr char kInkTab[] = "ink";
inline constexpr char kConnectionTab[] = "connection";
inline constexpr char kLanguageTab[] = "language";
inline constexpr char kLightweightTab[] = "lightweight";

}  // namespace ui
