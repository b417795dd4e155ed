#pragma once

// The lookup every page uses:
//
//   i18n::t("nav.dashboard")                          "Dashboard" / "Översikt"
//   i18n::t("gps.mirror.searchingOn", {"COM7", 4800}) %1, %2 in the id's order
//   i18n::tn("pairing.syncDone", 12)                  plural form chosen by 12
//   i18n::tn("forwarding.loadSummary", logs, {volume})
//
// Arguments are positional (%1, %2, … as listed in each text's comment in
// app/i18n/brannoc_en.ts); the count of a text with plural forms (%n) goes
// through tn. An unknown id gives a null QString.
//
// Re-label on a language switch with relabelOnLanguageChange, or handle
// QEvent::LanguageChange in changeEvent().

#include <functional>

#include <QAnyStringView>
#include <QString>

#include "i18n/locale_settings.h"
#include "i18n/text_args.h"

class QObject;

namespace i18n {

// The text of an id in the current language (English when the current
// language lacks it); a null QString when no language has the id.
QString t(QAnyStringView id, const Args& args = {});

// As t, for a text with plural forms: `count` picks the form and stands
// where %n is.
QString tn(QAnyStringView id, qint64 count, const Args& args = {});

// The language the texts are in now.
AppLocale currentLanguage();

// Calls `changed` after every language switch (not now), for as long as
// `owner` lives.
void onLanguageChange(QObject* owner, std::function<void()> changed);

// Calls `relabel` now and again after every language switch, for as long as
// `owner` lives. Works for widgets (Qt's LanguageChange event) and for plain
// objects (the LocaleSettings signal).
void relabelOnLanguageChange(QObject* owner, std::function<void()> relabel);

}  // namespace i18n
