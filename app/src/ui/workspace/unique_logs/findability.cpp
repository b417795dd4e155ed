/*
 * Grades a unique log by its eye margin, picks a colour for the grade, and builds the translated
 * texts that describe the log. The length and diameter helpers supply the numbers, and
 * standoutText, sizeText and marginsToolTip set them into phrases. No text is kept between calls,
 * so one made before a language change stays in the old language until its caller asks again.
 */
#include "ui/workspace/unique_logs/findability.h"

#include <cmath>

#include <QStringList>

#include "i18n/locale_settings.h"
#include "i18n/texts.h"

namespace ui::workspace {

Findability findabilityOf(double eyeMargin) {
  // A NaN fails both comparisons and so needs no test of its own; turning them into negated tests
  // would change its grade.
  if (eyeMargin >= 2) return Findability::easy;
  if (eyeMargin > 1) return Findability::doubtful;
  return Findability::alike;
}

QColor findabilityColor(Findability findability) {
  switch (findability) {
    case Findability::easy: return QColor::fromRgba(0xFF29BC2E);
    case Findability::doubtful: return QColor::fromRgba(0xFFFFC107);
    case Findability::alike: break;
  }
  // Grey sits after the switch, so it also answers a value outside the enum. With no default
  // label, a compiler can warn when a new grade has no case.
  return QColor::fromRgba(0xFF8A8A8A);
}

namespace findability {
namespace {

const QString kJoin = QStringLiteral(" \u00B7 ");

// Millimetres as whole centimetres, halves away from zero.
QString centimetres(std::int64_t millimetres) {
  // The division is done in double because integer division would drop the half before lround sees
  // it: 425 mm gives 42.5 and then 43.
  return QString::number(std::lround(static_cast<double>(millimetres) / 10.0));
}

QString lengthWord(services::Relative relative) {
  switch (relative) {
    case services::Relative::more: return i18n::t("uniqueLog.long");
    case services::Relative::typical: return i18n::t("uniqueLog.mediumLong");
    case services::Relative::less: break;
  }
  // Reached through the break of `less`, so a value outside the enum also reads as short.
  return i18n::t("uniqueLog.short");
}

QString thicknessWord(services::Relative relative) {
  switch (relative) {
    case services::Relative::more: return i18n::t("uniqueLog.thick");
    case services::Relative::typical: return i18n::t("uniqueLog.mediumThick");
    case services::Relative::less: break;
  }
  return i18n::t("uniqueLog.thin");
}

QString plainStandout(const services::UniqueLog& u) {
  using services::Standout;
  const auto& log = u.log;
  switch (u.standout) {
    case Standout::alone: return i18n::t("uniqueLog.standout.alone");
    case Standout::onlySpecies:
      // The name becomes part of the sentence here, which is why standoutText puts no species in
      // front for this case.
      if (u.speciesName) return i18n::t("uniqueLog.standout.onlySpecies", {QString::fromStdString(*u.speciesName)});
      return i18n::t("uniqueLog.standout.onlySpeciesUnnamed");
    case Standout::longest: return i18n::t("uniqueLog.standout.longest", {lengthFigure(log)});
    case Standout::shortest: return i18n::t("uniqueLog.standout.shortest", {lengthFigure(log)});
    case Standout::length: return i18n::t("uniqueLog.standout.length", {lengthFigure(log)});
    case Standout::thickestButt: return i18n::t("uniqueLog.standout.thickestButt", {buttFigure(log)});
    case Standout::thinnestButt: return i18n::t("uniqueLog.standout.thinnestButt", {buttFigure(log)});
    case Standout::butt: return i18n::t("uniqueLog.standout.butt", {buttFigure(log)});
    case Standout::thickestTop: return i18n::t("uniqueLog.standout.thickestTop", {topFigure(log)});
    case Standout::thinnestTop: return i18n::t("uniqueLog.standout.thinnestTop", {topFigure(log)});
    case Standout::top: return i18n::t("uniqueLog.standout.top", {topFigure(log)});
    case Standout::combination: {
      // A combination is told through the size text when there is one; without a comparison or its
      // diameter relative, a general phrase stands in.
      auto size = sizeText(u);
      return size ? *size : i18n::t("uniqueLog.standout.combination");
    }
    case Standout::none: break;
  }
  return i18n::t("uniqueLog.standout.none");
}

}  // namespace

QString figure(double value) { return figure(value, i18n::currentLanguage()); }

QString figure(double value, i18n::AppLocale locale) {
  // Tested first because QString::number would write "inf". Minus infinity gets the same sign,
  // without a minus.
  if (std::isinf(value)) return QStringLiteral("\u221E");
  QString text = QString::number(value, 'f', 1);
  if (i18n::languageCode(locale) == QLatin1String("sv")) {
    // QString::number writes a dot whatever the locale, so one replacement is enough: "12.5"
    // becomes "12,5". A NaN has no dot and passes unchanged.
    const auto dot = text.indexOf(QLatin1Char('.'));
    if (dot >= 0) text[dot] = QLatin1Char(',');
  }
  return text;
}

// The length is held in centimetres, unlike the diameters in millimetres: 1250 gives "12.5".
QString lengthFigure(const shared_kernel::Log& log) { return figure(static_cast<double>(log.length) / 100.0); }

QString buttFigure(const shared_kernel::Log& log) {
  return log.buttDiameter ? centimetres(*log.buttDiameter) : kMissing;
}

QString topFigure(const shared_kernel::Log& log) { return log.topDiameter ? centimetres(*log.topDiameter) : kMissing; }

QString standoutText(const services::UniqueLog& log) {
  QString text = plainStandout(log);
  if (log.standout != services::Standout::onlySpecies && log.speciesName)
    text = QString::fromStdString(*log.speciesName) + kJoin + text;
  return text;
}

std::optional<QString> sizeText(const services::UniqueLog& u) {
  // Both optionals are checked here because the lines below dereference them without asking again.
  if (!u.comparison || !u.comparison->diameterRelative) return std::nullopt;
  QStringList parts;
  parts << i18n::t("uniqueLog.sizeBoth",
                   {lengthWord(u.comparison->lengthRelative), thicknessWord(*u.comparison->diameterRelative)});
  parts << lengthFigure(u.log) + QStringLiteral(" m");
  // The butt diameter is preferred and the top one replaces it when missing. With neither, the
  // text ends after the metres.
  if (const auto diameter = u.log.buttDiameter ? u.log.buttDiameter : u.log.topDiameter)
    parts << centimetres(*diameter) + QStringLiteral(" cm");
  return parts.join(kJoin);
}

QString marginsToolTip(const services::UniqueLog& log) {
  QString text = i18n::t("uniqueLog.margins", {figure(log.eyeMargin), figure(log.margin)});
  if (log.comparison) text += QLatin1Char('\n') + i18n::t("uniqueLog.typicalHint");
  return text;
}

}  // namespace findability
}  // namespace ui::workspace
