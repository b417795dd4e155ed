#include "ui/pages/pairing/pairing_view_model.h"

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

SyncStatusView SyncStatusView::from(const services::HarvestSyncState& state) {
  using services::HarvestSyncPhase;
  switch (state.phase) {
    case HarvestSyncPhase::idle:
      return {PairingIcon::cloudOff, PairingTone::outline, i18n::t("pairing.syncIdle"), true};
    case HarvestSyncPhase::syncing:
      return {PairingIcon::sync, PairingTone::primary, i18n::t("pairing.syncRunning"), false};
    case HarvestSyncPhase::done:
      return {PairingIcon::cloudDone, PairingTone::success,
              state.objectCount == 1 ? i18n::t("pairing.syncDoneOne") : i18n::tn("pairing.syncDone", state.objectCount),
              true};
    case HarvestSyncPhase::failed:
      return {PairingIcon::cloudOff, PairingTone::error,
              state.message ? QString::fromStdString(*state.message) : i18n::t("pairing.syncFailed"), true};
  }
  return {};
}

}  // namespace ui
