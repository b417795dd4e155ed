#pragma once

#include <optional>

#include <QColor>
#include <QString>

#include "i18n/app_locale.h"
#include "services/unique_logs/unique_logs_bloc.h"

namespace ui::workspace {

// How easily a unique log is found again by eye.
enum class Findability { easy, doubtful, alike };

// From the log's eye margin m: easy when m is at least 2, doubtful when m is
// above 1, otherwise (also when m is not a number) alike.
Findability findabilityOf(double eyeMargin);
inline Findability findabilityOf(const services::UniqueLog& log) { return findabilityOf(log.eyeMargin); }

// Green: easy to find; amber: doubtful; grey: looks like another log.
QColor findabilityColor(Findability findability);
inline QColor findabilityColor(const services::UniqueLog& log) { return findabilityColor(findabilityOf(log)); }

// The texts that present a unique log, in the program's language (not the
// system's).
namespace findability {

// "—": a figure the log does not have.
inline const QString kMissing = QStringLiteral("\u2014");

// "∞" for an infinite value; anything else with exactly one decimal, a
// decimal comma in Swedish.
QString figure(double value);
QString figure(double value, i18n::AppLocale locale);

// The log's length in metres ("12.5").
QString lengthFigure(const shared_kernel::Log& log);
// Butt and top diameter in whole centimetres, halves away from zero ("43");
// "—" when the log has no such diameter.
QString buttFigure(const shared_kernel::Log& log);
QString topFigure(const shared_kernel::Log& log);

// What sets the log apart ("Spruce · Longest · 12.5 m").
QString standoutText(const services::UniqueLog& log);
// "Long and thin · 12.5 m · 43 cm"; none without a comparison or without a
// diameter relative in it.
std::optional<QString> sizeText(const services::UniqueLog& log);
// The list cell's tooltip: the margins, and the hint on the dashed outline
// when the log has a comparison.
QString marginsToolTip(const services::UniqueLog& log);

}  // namespace findability
}  // namespace ui::workspace
