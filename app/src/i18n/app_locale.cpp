/*
 * Turns language tags and the device's language list into one of the program's two locales. parse
 * splits a tag by kTagForm and compares its language part alone; fromDeviceLanguages runs parse
 * over the list in order. AppLocaleUtils carries no data, and instance() reads a pointer that
 * installAppLocaleUtils must have set first.
 */
#include "i18n/app_locale.h"

#include <optional>
#include <utility>

#include <QRegularExpression>

#include "i18n/accessor_install.h"

namespace i18n {

QString languageCode(AppLocale locale) {
  switch (locale) {
    case AppLocale::sv:
      return QStringLiteral("sv");
    case AppLocale::en:
      break;
  }
  return QStringLiteral("en");
}

QString toString(AppLocale locale) { return QStringLiteral("AppLocale.") + languageCode(locale); }

namespace {

const AppLocaleUtils* installedUtils = nullptr;

const std::vector<AppLocale> kLocales{AppLocale::en, AppLocale::sv};

const QRegularExpression kTagForm(
    QStringLiteral("^([a-z]{2,3})(?:[-_]([A-Za-z]{4}))?(?:[-_]([A-Z]{2}|[0-9]{3}))?$"));

}  // namespace

const AppLocaleUtils* installAppLocaleUtils(const AppLocaleUtils* utils) { return std::exchange(installedUtils, utils); }

const AppLocaleUtils& AppLocaleUtils::instance() {
  if (!installedUtils) qFatal("AppLocaleUtils: none installed by the program");
  return *installedUtils;
}

const std::vector<AppLocale>& AppLocaleUtils::locales() const { return kLocales; }

namespace {

struct TagParts {
  QString language;
  std::optional<QString> script;
  std::optional<QString> region;
};

std::optional<TagParts> splitTag(QStringView tag) {
  const auto match = kTagForm.match(tag.toString());
  if (!match.hasMatch()) return std::nullopt;
  TagParts parts{match.captured(1), std::nullopt, std::nullopt};
  // For "sv-SE" group 2 takes no part in the match, so script stays empty and region is "SE".
  if (match.hasCaptured(2)) parts.script = match.captured(2);
  if (match.hasCaptured(3)) parts.region = match.captured(3);
  return parts;
}

}  // namespace

AppLocale AppLocaleUtils::parse(QStringView tag) const {
  const auto parts = splitTag(tag);
  if (!parts) return baseLocale();
  // Our locales carry a language only and no two share one: the locale of
  // the tag's language, whatever its script and region.
  for (AppLocale locale : locales()) {
    if (languageCode(locale) == parts->language) return locale;
  }
  // No locale of the tag's language: none matches by region either (ours
  // carry none), so the base locale.
  return baseLocale();
}

QList<QLocale> AppLocaleUtils::supportedLocales() const {
  QList<QLocale> result;
  for (AppLocale locale : locales()) result.append(QLocale(languageCode(locale)));
  return result;
}

AppLocale AppLocaleUtils::fromDeviceLanguages(const QStringList& uiLanguages) const {
  for (const QString& language : uiLanguages) {
    QString tag = language;
    // section below splits at "-" alone: "en_US" left as it is would not yield "en".
    tag.replace(QLatin1Char('_'), QLatin1Char('-'));
    const AppLocale parsed = parse(tag);
    if (parsed == AppLocale::sv) return AppLocale::sv;
    // parse also gives en for a language the program lacks, so the tag itself must say "en". With
    // "de-DE", "sv-SE" the first parses to en but starts with "de" and is passed over, and the
    // second decides for Swedish.
    if (parsed == AppLocale::en && tag.section(QLatin1Char('-'), 0, 0) == QLatin1String("en")) {
      return AppLocale::en;
    }
  }
  return baseLocale();
}

}  // namespace i18n
