#pragma once

#include <optional>
#include <string>

#include <QString>

#include "services/backend/harvest_sync.h"
#include "services/backend/machine_session.h"

namespace ui {

// The small pictures of the pairing panel.
enum class PairingIcon { link, linkOff, eye, eyeOff, cloudOff, cloudDone, sync, refresh, progress };

// The theme colour a picture or text is drawn in.
enum class PairingTone { outline, primary, onPrimary, success, error };

// The display text of a machine type: "harvester" and "forwarder" (exactly,
// lower-case) by their names, empty as unknown, anything else as it is.
QString machineTypeText(const std::string& type);

// What the paired view shows of the paired account.
struct PairedAccountView {
  QString account;
  QString type;

  static PairedAccountView from(const services::MachineAccount& account);
  friend bool operator==(const PairedAccountView&, const PairedAccountView&) = default;
};

// The head of the paired view: "Paired", or "Signed out" while the last
// sync found the backend refusing the machine's session.
struct PairedHeadingView {
  PairingIcon icon = PairingIcon::link;
  PairingTone tone = PairingTone::success;
  QString text;

  static PairedHeadingView from(const services::HarvestSyncState& state);
  friend bool operator==(const PairedHeadingView&, const PairedHeadingView&) = default;
};

// The text of a failed sync, by its code, in the current language; never
// the failure's own message.
QString syncFailureText(const std::optional<std::string>& code);

// What the sync status shows of the harvest sync.
struct SyncStatusView {
  PairingIcon icon = PairingIcon::cloudOff;
  PairingTone tone = PairingTone::outline;
  QString text;
  bool syncNowEnabled = true;

  static SyncStatusView from(const services::HarvestSyncState& state);
  friend bool operator==(const SyncStatusView&, const SyncStatusView&) = default;
};

}  // namespace ui
