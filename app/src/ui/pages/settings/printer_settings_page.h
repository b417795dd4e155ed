#pragma once

#include <vector>

#include <QWidget>

#include "program/registrations.h"
#include "state/store.h"
#include "ui/pages/ink/service_access_code.h"
#include "ui/pages/settings/settings_services.h"

class QLabel;
class QTabWidget;

namespace services {
class InkCleaning;
}

namespace ui {

struct ServiceAccessText;

// The settings page: the title "Settings" over a row of tabs: text format,
// ink, connection, language and lightweight mode, and the tabs other
// features give (GPS and pairing) in their places.
class PrinterSettingsPage : public QWidget {
  Q_OBJECT
 public:
  struct Services {
    app_state::Store& store;
    services::InkCleaning& cleaning;
    ServiceAccessCode accessCode;
    // The service access field's text, shared by every opening.
    ServiceAccessText& accessText;
    LanguagePreferenceAccess& language;
    LightweightModeAccess& lightweight;
    // The tabs of other features (a tab whose factory is empty is left out).
    std::vector<program::SettingsTab> tabs = {};
  };

  explicit PrinterSettingsPage(Services services, QWidget* parent = nullptr);

  QTabWidget* tabs() const { return _tabs; }
  QLabel* title() const { return _title; }

 private:
  QLabel* _title;
  QTabWidget* _tabs;
};

}  // namespace ui
