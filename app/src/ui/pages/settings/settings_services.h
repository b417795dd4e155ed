#pragma once

#include <functional>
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

// The views of other features that the settings page shows as tabs, each
// made by its feature's install (a tab whose factory is empty is left out;
// the others keep their places).
struct SettingsTabPages {
  std::function<QWidget*(QWidget* parent)> gps;
  std::function<QWidget*(QWidget* parent)> pairing;
};

}  // namespace ui
