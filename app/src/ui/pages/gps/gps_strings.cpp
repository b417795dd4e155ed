/*
 * Fetches the GPS page's texts from the translation lookup in one go and keeps them as a value
 * that views can read and compare. The mirror's texts go into a map of templates under their short
 * names, and text() fills in the parameters at the time of the call; the page's own texts are
 * plain fields. GpsStringsHolder keeps one such set, and refill() fetches a fresh one and passes
 * it to set(), which tells listeners only when something differs.
 */
#include "ui/pages/gps/gps_strings.h"

#include <utility>

#include "i18n/texts.h"

namespace ui {
namespace {

// The last parts of the keys of the "gps.mirror" group.
constexpr const char* kMirrorNames[] = {
    "dialogTitle", "intro", "pairsHeading", "addPair", "noPairs", "pairLabel", "newPair", "aSideLabel", "bSideLabel",
    "hiddenEnd", "defaultHiddenEnd", "portUsedByOtherPair", "portInUse", "portReserved", "roleLabel", "roleNone",
    "roleMap", "roleApp", "removePair", "willBeRemoved", "undo", "mirrorHeading", "noRoles", "sourceLabel",
    "searchAutomatically", "sourceCurrent", "sourceBusyPrinter", "changesHeading", "changeNewPair",
    "changeRemovePair", "changeRename", "changeMirrorOff", "changeMirror", "anyAnsweringPort", "and",
    "problemPairMissing", "problemPairChangedAndRemoved", "problemInvalidName", "problemNameTwice",
    "problemNoCopies", "problemReadSideTwice", "problemReadSideNoPair", "problemReadsOwnCopy", "problemNoNamedEnd",
    "problemNoHiddenEnd", "driverSignatureRefused", "driverNotRunning", "warnPortInUse", "warnPortReserved",
    "preparing", "searching", "searchingOn", "noDataOn", "noDataAny", "gpsFoundApprove", "approve", "done",
    "setMapTo", "appReads", "applyFailed", "somethingWentWrong", "programMissing", "adminRequired",
    "details", "apply", "notSetUp", "manage", "panelSourceHeading", "panelSourceHelp", "savedRestart", "couldNotSave",
};

// Entries of the common group the mirror's views use.
constexpr const char* kCommonNames[] = {"cancel", "close", "retry"};

}  // namespace

// Both groups share one map under their short names, so a name added to the common list would
// replace a mirror entry of the same name.
GpsMirrorStrings GpsMirrorStrings::fromTranslations() {
  GpsMirrorStrings strings;
  for (const char* name : kMirrorNames) {
    const QString key = QStringLiteral("gps.mirror.") + QLatin1String(name);
    const QString templ = i18n::t(key);
    // A key the lookup answers with a null text gets no entry, so text() later returns null for
    // it; an empty but non-null translation is kept.
    if (!templ.isNull()) strings._templates[QLatin1String(name)] = templ;
  }
  for (const char* name : kCommonNames) {
    const QString templ = i18n::t(QStringLiteral("common.") + QLatin1String(name));
    if (!templ.isNull()) strings._templates[QLatin1String(name)] = templ;
  }
  return strings;
}

// For example, "couldNotSave" with a path and an error puts the path at %1 and the error at %2 of
// the stored template.
QString GpsMirrorStrings::text(const QString& name, const i18n::Args& args) const {
  const auto it = _templates.find(name);
  if (it == _templates.end()) return {};
  return i18n::fillTemplate(it->second, args);
}

GpsStrings GpsStrings::fromTranslations() {
  GpsStrings s;
  s.title = i18n::t("gps.title");
  s.selectPort = i18n::t("gps.selectPort");
  s.baudRate = i18n::t("gps.baudRate");
  s.autoRate = i18n::t("gps.auto");
  s.connect = i18n::t("gps.connect");
  s.connecting = i18n::t("gps.connecting");
  s.disconnect = i18n::t("gps.disconnect");
  s.fixNone = i18n::t("gps.fixNone");
  s.fixGps = i18n::t("gps.fixGps");
  s.fixNotApplicable = i18n::t("gps.fixNotApplicable");
  s.fixDeadReckoning = i18n::t("gps.fixDeadReckoning");
  s.mirror = GpsMirrorStrings::fromTranslations();
  return s;
}

// Filled here, so current() has texts before the first refill().
GpsStringsHolder::GpsStringsHolder(QObject* parent) : QObject(parent), _strings(GpsStrings::fromTranslations()) {}

// The new texts are stored before the signal goes out, so a listener that calls current() instead
// of using the argument sees the same set.
void GpsStringsHolder::set(GpsStrings strings) {
  if (strings == _strings) return;
  _strings = std::move(strings);
  emit changed(_strings);
}

void GpsStringsHolder::refill() { set(GpsStrings::fromTranslations()); }

}  // namespace ui
