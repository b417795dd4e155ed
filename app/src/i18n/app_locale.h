#pragma once

#include <vector>

#include <QList>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <QStringView>

namespace i18n {

// The languages of the program, in this order. English is the base language
// and always present. Neither carries a script or a region.
enum class AppLocale { en, sv };

// The language code, which is also the language tag stored as the language
// preference: "en", "sv".
QString languageCode(AppLocale locale);

// "AppLocale.en", "AppLocale.sv".
QString toString(AppLocale locale);

// The base locale, the locales in order, and the rules that turn a language
// tag or the device's preferred languages into one of them.
class AppLocaleUtils {
 public:
  static const AppLocaleUtils& instance();

  AppLocale baseLocale() const { return AppLocale::en; }
  const std::vector<AppLocale>& locales() const;

  // The locale for a language tag: a language of two or three lower-case
  // letters, optionally followed ("-" or "_") by a four-letter script, then
  // optionally ("-" or "_") by a region of two capitals or three digits.
  // "sv", "sv-SE", "sv_FI", "sv-Latn-SE" give sv; every other tag, and any
  // text of another form ("SV", "sv-se", ""), gives en.
  AppLocale parse(QStringView tag) const;

  // The platform locale objects of en and sv (language only), in that order.
  QList<QLocale> supportedLocales() const;

  // The device rule: walk the device's preferred languages in the user's
  // order; the first that is Swedish, or English by its own language code,
  // decides. When none decides, English.
  AppLocale fromDeviceLanguages(const QStringList& uiLanguages) const;
};

}  // namespace i18n
