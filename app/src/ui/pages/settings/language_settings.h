#pragma once

#include <optional>

#include <QWidget>

#include "i18n/app_locale.h"
#include "ui/pages/settings/settings_services.h"

class QLabel;
class QRadioButton;
class QStackedWidget;

namespace ui {

// The language tab: "Follow the device", "Swedish" or "English". It shows a
// spinner until the stored choice is read; a tap stores the choice, which
// switches every text at once, and marks it once stored.
class LanguageSettings : public QWidget {
  Q_OBJECT
 public:
  explicit LanguageSettings(LanguagePreferenceAccess& preference, QWidget* parent = nullptr);

  bool isReady() const { return _ready; }
  std::optional<i18n::AppLocale> chosen() const { return _chosen; }
  // The choice rows: 0 follow the device, 1 Swedish, 2 English.
  QRadioButton* choice(int row) const { return _choices[row]; }
  QLabel* heading() const { return _heading; }

 private:
  QCoro::Task<> load();
  QCoro::Task<> choose(std::optional<i18n::AppLocale> locale);
  void showMarks();

  LanguagePreferenceAccess& _preference;
  std::optional<i18n::AppLocale> _chosen;
  bool _ready = false;
  QStackedWidget* _stack;
  QLabel* _heading;
  QLabel* _note;
  QRadioButton* _choices[3];
};

}  // namespace ui
