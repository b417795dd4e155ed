/*
 * Maps the state of the pairing and sync services to plain values of icon, tone and translated
 * text. The functions keep no state, and their texts are in the language of the moment of the
 * call, so a view has to ask again after a language change.
 */
#include "ui/pages/pairing/pairing_view_model.h"

#include "i18n/error_texts.h"
#include "i18n/texts.h"

namespace ui {

QString machineTypeText(const std::string& type) {
  if (type == "harvester") return i18n::t("pairing.typeHarvester");
  if (type == "forwarder") return i18n::t("pairing.typeForwarder");
  if (type.empty()) return i18n::t("pairing.typeUnknown");
  return QString::fromStdString(type);
}

PairedAccountView PairedAccountView::from(const services::MachineAccount& account) {
  return {QString::fromStdString(account.email), machineTypeText(account.type)};
}

PairedHeadingView PairedHeadingView::from(const services::HarvestSyncState& state) {
  // Only a signed-out state changes the head; a sync that is idle, running or failed for another
  // reason still reads as paired.
  if (state.signedOut()) return {PairingIcon::linkOff, PairingTone::error, i18n::t("pairing.signedOut")};
  return {PairingIcon::link, PairingTone::success, i18n::t("pairing.paired")};
}

QString syncFailureText(const std::optional<std::string>& code) {
  namespace failures = services::sync_failures;
  // No code at all gives the general text; a code not listed below is worded by errorText() and
  // placed inside a sentence.
  if (!code) return i18n::t("pairing.syncFailed");
  if (*code == failures::notPaired) return i18n::t("pairing.syncNotPaired");
  if (*code == failures::noOrganization) return i18n::t("pairing.syncNoOrganization");
  if (*code == failures::serverError) return i18n::t("pairing.syncServerError");
  if (*code == failures::signedOut) return i18n::t("pairing.syncSignedOut");
  if (*code == failures::unreachable) return i18n::t("pairing.syncUnreachable");
  return i18n::t("pairing.syncFailedBecause", {i18n::errorText(*code)});
}

SyncStatusView SyncStatusView::from(const services::HarvestSyncState& state) {
  using services::HarvestSyncPhase;
  switch (state.phase) {
    case HarvestSyncPhase::idle:
      return {PairingIcon::cloudOff, PairingTone::outline, i18n::t("pairing.syncIdle"), true};
    case HarvestSyncPhase::syncing:
      return {PairingIcon::sync, PairingTone::primary, i18n::t("pairing.syncRunning"), false};
    case HarvestSyncPhase::done:
      // Exactly one object has its own text; 0, 2 and above go through tn() with the count.
      return {PairingIcon::cloudDone, PairingTone::success,
              state.objectCount == 1 ? i18n::t("pairing.syncDoneOne") : i18n::tn("pairing.syncDone", state.objectCount),
              true};
    case HarvestSyncPhase::failed:
      return {PairingIcon::cloudOff, PairingTone::error, syncFailureText(state.failure), true};
  }
  return {};
}

}  // namespace ui
