/*
 * Keeps the program's current language, loads its compiled texts and looks texts up by id. The
 * free functions t, tn, currentLanguage and onLanguageChange all go through the one installed
 * object, so installLocaleSettings must run before the first of them. Every change of language
 * passes through switchTo, which loads, sets the current locale, installs the translators in the
 * application and then signals. Lookups read the loaded translators directly, so they work even
 * when nothing is installed in the application.
 */
#include "i18n/locale_settings.h"

#include <algorithm>
#include <climits>
#include <utility>

#include <QCoreApplication>
#include <QDebug>
#include <QEvent>
#include <QLibraryInfo>
#include <QLocale>

#include "foundation/logger.h"
#include "i18n/accessor_install.h"
#include "i18n/texts.h"

namespace i18n {

namespace {

QString fileName(AppLocale locale) { return QStringLiteral("brannoc_") + languageCode(locale) + QStringLiteral(".qm"); }

QStringList systemLanguages() { return QLocale::system().uiLanguages(); }

LocaleSettings* installedSettings = nullptr;

LocaleSettings& installed() {
  if (!installedSettings) qFatal("LocaleSettings: none installed by the program");
  return *installedSettings;
}

}  // namespace

LocaleSettings* installLocaleSettings(LocaleSettings* settings) { return std::exchange(installedSettings, settings); }

LocaleSettings& LocaleSettings::instance() { return installed(); }

// The lookup of texts.h reads the installed language, as instance() does.
QString t(QAnyStringView id, const Args& args) { return installed().text(id, args); }

QString tn(QAnyStringView id, qint64 count, const Args& args) { return installed().text(id, args, count); }

AppLocale currentLanguage() { return installed().currentLocale(); }

// owner is the connection's context, so the callback ends when owner is destroyed. The connection
// is made to the object installed at the time of the call and does not move to one installed
// later.
void onLanguageChange(QObject* owner, std::function<void()> changed) {
  QObject::connect(&installed(), &LocaleSettings::localeChanged, owner,
                   [changed = std::move(changed)](AppLocale) { changed(); });
}

LocaleSettings::LocaleSettings() : LocaleSettings(Options{}) {}

LocaleSettings::LocaleSettings(Options options, QObject* parent) : QObject(parent), _options(std::move(options)) {
  // useDeviceLocale calls this function unchecked, and calling an empty std::function throws.
  if (!_options.deviceLanguages) _options.deviceLanguages = systemLanguages;
  if (_options.toolkitTextsFolder.isEmpty()) {
    _options.toolkitTextsFolder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
  }
  // English is the fallback of every lookup. If it is missing the program still starts, but an id
  // not found in another loaded language gives a null text.
  if (!ensureLoaded(AppLocale::en)) {
    foundation::logger().e("texts: the English texts are missing from " + _options.textsFolder.toStdString());
  }
  install(_current);
  // Qt sends LocaleChange to the application object, so the filter sits there; without an
  // application, deviceLanguagesChanged has to be called directly.
  if (auto* app = QCoreApplication::instance()) app->installEventFilter(this);
}

LocaleSettings::~LocaleSettings() {
  // Each translator leaves the application when it is destroyed.
  _loaded.clear();
}

bool LocaleSettings::isLoaded(AppLocale locale) const { return translator(locale) != nullptr; }

int LocaleSettings::loadCount(AppLocale locale) const {
  const auto it = _loaded.find(locale);
  return it == _loaded.end() ? 0 : it->second.loads;
}

const QTranslator* LocaleSettings::translator(AppLocale locale) const {
  const auto it = _loaded.find(locale);
  return it == _loaded.end() ? nullptr : it->second.translator.get();
}

bool LocaleSettings::ensureLoaded(AppLocale locale) {
  if (isLoaded(locale)) return true;
  auto loaded = std::make_unique<QTranslator>();
  if (!loaded->load(fileName(locale), _options.textsFolder)) {
    foundation::logger().w("texts: could not load " + fileName(locale).toStdString() + " from " +
                           _options.textsFolder.toStdString());
    return false;
  }
  // The entry is made only after a successful load. install walks all entries and hands over their
  // translators, so an entry without one would pass it a null pointer.
  auto& entry = _loaded[locale];
  entry.translator = std::move(loaded);
  ++entry.loads;
  loadToolkitTexts(locale, entry);
  return true;
}

void LocaleSettings::loadToolkitTexts(AppLocale locale, Loaded& entry) const {
  // English is the toolkit's own language.
  if (locale == AppLocale::en) return;
  // "qt_" is the whole toolkit (or a catalogue that names its modules),
  // "qtbase_" the widgets, dialogs and views on their own; a text found in
  // both reads the same, whichever answers.
  for (const QString& prefix : {QStringLiteral("qt_"), QStringLiteral("qtbase_")}) {
    auto texts = std::make_unique<QTranslator>();
    // load adds ".qm" itself, so "qt_sv" finds qt_sv.qm.
    if (texts->load(prefix + languageCode(locale), _options.toolkitTextsFolder)) {
      entry.toolkit.push_back(std::move(texts));
    }
  }
  if (entry.toolkit.empty()) {
    foundation::logger().w("texts: the toolkit has no " + languageCode(locale).toStdString() + " texts in " +
                           _options.toolkitTextsFolder.toStdString() + "; its dialogs stay in English");
  }
}

int LocaleSettings::toolkitTextsInstalled() const {
  int count = 0;
  // Counts over the installed locales, not the loaded ones: Swedish stays loaded after a switch
  // back to English but must then count as zero.
  for (AppLocale locale : _installed) {
    const auto it = _loaded.find(locale);
    if (it != _loaded.end()) count += static_cast<int>(it->second.toolkit.size());
  }
  return count;
}

void LocaleSettings::install(AppLocale locale) {
  if (!_options.installInApplication || !QCoreApplication::instance()) return;
  // English stays installed as the base; another language goes on top of it
  // while it is current. Each change sends LanguageChange to every widget.
  for (auto& [each, entry] : _loaded) {
    // From Swedish to English only the Swedish set is removed, as English is wanted in both cases.
    // The check of _installed makes a repeated call for the same locale do nothing, without
    // further LanguageChange events.
    const bool wanted = each == AppLocale::en || each == locale;
    if (wanted && _installed.count(each) == 0) {
      // Qt asks the translator installed last first, so the program's own texts go in after the
      // toolkit's and win where both have a text.
      for (auto& texts : entry.toolkit) QCoreApplication::installTranslator(texts.get());
      QCoreApplication::installTranslator(entry.translator.get());
      _installed.insert(each);
    } else if (!wanted && _installed.count(each) != 0) {
      QCoreApplication::removeTranslator(entry.translator.get());
      for (auto& texts : entry.toolkit) QCoreApplication::removeTranslator(texts.get());
      _installed.erase(each);
    }
  }
}

bool LocaleSettings::switchTo(AppLocale locale, bool followDevice) {
  // Loading comes before any change of state, so a failure leaves the language and the following
  // of the device as they were.
  if (!ensureLoaded(locale)) return false;
  const bool changed = locale != _current;
  // Set before install, whose LanguageChange events make receivers read their texts again through
  // _current.
  _current = locale;
  install(locale);
  // Updated even when the locale stays the same: setLocale(sv) while the device rule already gave
  // sv still stops the following. It comes before the signal, so slots see the final state.
  _followDevice = followDevice;
  if (changed) emit localeChanged(locale);
  return true;
}

bool LocaleSettings::setLocale(AppLocale locale) { return switchTo(locale, false); }

bool LocaleSettings::setLocaleRaw(const QString& tag) {
  // A tag of unknown form or language parses to English, so this then switches to English rather
  // than failing.
  return switchTo(AppLocaleUtils().parse(tag), false);
}

bool LocaleSettings::useDeviceLocale() {
  return switchTo(AppLocaleUtils().fromDeviceLanguages(_options.deviceLanguages()), true);
}

void LocaleSettings::deviceLanguagesChanged() {
  if (_followDevice) useDeviceLocale();
}

bool LocaleSettings::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::LocaleChange && watched == QCoreApplication::instance()) deviceLanguagesChanged();
  // The base filter returns false, so the event still reaches the application.
  return QObject::eventFilter(watched, event);
}

std::optional<QString> LocaleSettings::findTemplate(QAnyStringView id, std::optional<qint64> count) const {
  const QByteArray key = id.toString().toUtf8();
  // translate takes an int, with -1 for no count. The clamp only picks the plural form: -3 uses
  // the form of 0 and 5000000000 that of 2147483647, while text() still prints the true count.
  const int n = count ? static_cast<int>(std::clamp<qint64>(*count, 0, INT_MAX)) : -1;
  for (AppLocale locale : {_current, AppLocale::en}) {
    if (const QTranslator* texts = translator(locale)) {
      QString found = texts->translate("", key.constData(), nullptr, n);
      // Null means not found; an empty but non-null text counts as found and does not fall back to
      // English.
      if (!found.isNull()) return found;
    }
  }
  return std::nullopt;
}

QString LocaleSettings::text(QAnyStringView id, const Args& args, std::optional<qint64> count) const {
  const auto templ = findTemplate(id, count);
  if (!templ) return {};
  // Without a count "%n" stays in the text as written; this only warns and the text is still
  // returned.
  if (!count && templ->contains(QLatin1String("%n"))) {
    qWarning("texts: %s has plural forms and needs a count (i18n::tn)", qPrintable(id.toString()));
  }
  return fillTemplate(*templ, args, count);
}

}  // namespace i18n
