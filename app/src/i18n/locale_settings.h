#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include <QAnyStringView>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTranslator>

#include "i18n/app_locale.h"
#include "i18n/text_args.h"

namespace i18n {

// The language of the program: which locale is current, which texts are
// loaded, and the lookup of a text by its dotted id ("nav.dashboard").
//
// The texts are compiled Qt translation files, "brannoc_en.qm" and
// "brannoc_sv.qm", carried as resources under ":/i18n". English is loaded
// when the object is made; Swedish the first time it is chosen, and then kept.
// The current locale's texts are installed into the application, so a switch
// sends Qt's LanguageChange event to every widget; `localeChanged` tells
// everything else. With a language other than English the toolkit's own
// texts of that language ("qt_sv.qm", "qtbase_sv.qm": the labels and
// buttons of Qt's dialogs and views) are installed with the program's.
class LocaleSettings : public QObject {
  Q_OBJECT

 public:
  struct Options {
    // Folder of the compiled texts.
    QString textsFolder = QStringLiteral(":/i18n");
    // The device's preferred languages in the user's order; by default
    // QLocale::system().uiLanguages().
    std::function<QStringList()> deviceLanguages;
    // Install the current language into the application (translators and
    // the LanguageChange event). The program's object does; a test may
    // make a private one that does not.
    bool installInApplication = true;
    // Folder of the toolkit's own compiled texts; by default Qt's
    // translations folder. A language whose files are missing there keeps
    // the toolkit's English.
    QString toolkitTextsFolder = {};
  };

  // The one the composition root installed (services::ProcessWide).
  static LocaleSettings& instance();

  LocaleSettings();
  explicit LocaleSettings(Options options, QObject* parent = nullptr);
  ~LocaleSettings() override;

  LocaleSettings(const LocaleSettings&) = delete;
  LocaleSettings& operator=(const LocaleSettings&) = delete;

  AppLocale currentLocale() const { return _current; }
  bool followsDevice() const { return _followDevice; }

  // Switches to the locale and stops following the device. Returns false,
  // leaving the previous language in force, when its texts cannot be loaded.
  bool setLocale(AppLocale locale);
  // As setLocale, with the locale parsed from a language tag ("sv-SE").
  bool setLocaleRaw(const QString& tag);
  // Switches by the device rule and keeps following the device: every later
  // change of the device's languages switches again, until setLocale.
  bool useDeviceLocale();
  // Runs the device rule again when following the device. Called on Qt's
  // LocaleChange event of the application; callable directly.
  void deviceLanguagesChanged();

  bool isLoaded(AppLocale locale) const;
  // How many of the toolkit's text files are installed now (none in English).
  int toolkitTextsInstalled() const;
  // How many times the locale's texts were read from their file (at most once).
  int loadCount(AppLocale locale) const;

  // The template of a text in the current language, falling back to
  // English; nothing for an unknown id. `count` picks the plural form of a
  // text that has them.
  std::optional<QString> findTemplate(QAnyStringView id, std::optional<qint64> count = std::nullopt) const;
  // The text with its arguments put in; a null QString for an unknown id.
  QString text(QAnyStringView id, const Args& args = {}, std::optional<qint64> count = std::nullopt) const;

 signals:
  // After every switch that changed the current locale.
  void localeChanged(i18n::AppLocale locale);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct Loaded {
    std::unique_ptr<QTranslator> translator;
    // The toolkit's texts of the language, those found.
    std::vector<std::unique_ptr<QTranslator>> toolkit;
    int loads = 0;
  };

  bool ensureLoaded(AppLocale locale);
  bool switchTo(AppLocale locale, bool followDevice);
  void install(AppLocale locale);
  const QTranslator* translator(AppLocale locale) const;
  void loadToolkitTexts(AppLocale locale, Loaded& entry) const;

  Options _options;
  std::map<AppLocale, Loaded> _loaded;
  AppLocale _current = AppLocale::en;
  std::set<AppLocale> _installed;
  bool _followDevice = false;
};

}  // namespace i18n
