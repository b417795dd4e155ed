#pragma once

#include <optional>

#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include "services/backend/harvest_sync.h"
#include "services/backend/machine_pairing.h"
#include "services/backend/machine_session.h"
#include "ui/pages/pairing/pairing_view_model.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace ui {

class PairingKeyField;

// What the pairing panel shows and calls: the pairing, the machine session
// (paired or not) and the harvest sync (its status and "Sync now").
struct PairingServices {
  services::MachinePairing& pairing;
  services::MachineSession& session;
  services::HarvestSync& sync;
};

// Shown while no account is paired: the machine number and the pairing key,
// and "Pair machine". Busy while the pairing signs in; shows why the last
// sign-in failed.
class PairingForm : public QWidget {
  Q_OBJECT

 public:
  PairingForm(PairingServices services, QWidget* parent = nullptr);

  bool isBusy() const { return _services.pairing.current().signingIn; }

 private:
  // Asks the pairing to sign in with the entered number and key.
  void startPairing();
  void render(const services::PairingState& state);

  PairingServices _services;
  QLabel* _heading;
  QLabel* _body;
  QLabel* _numberLabel;
  QLineEdit* _number;
  QLabel* _numberHelp;
  PairingKeyField* _key;
  QLabel* _error;
  QPushButton* _pair;
};

// The harvest sync's state with "Sync now" (the pairing's syncNow: the
// session tried again, then what waits sent).
class SyncStatus : public QWidget {
  Q_OBJECT

 public:
  SyncStatus(services::HarvestSync& sync, services::MachinePairing& pairing, QWidget* parent = nullptr);

 private:
  void render(const SyncStatusView& view);

  std::optional<SyncStatusView> _shown;
  QLabel* _heading;
  QLabel* _icon;
  QLabel* _text;
  QPushButton* _syncNow;
};

// Shown while an account is paired: "Paired" (or "Signed out" while the
// backend refuses the machine's session), the account, its type, the sync
// status and "Unpair".
class PairedView : public QWidget {
  Q_OBJECT

 public:
  PairedView(PairingServices services, const services::MachineAccount& account, QWidget* parent = nullptr);

  bool isBusy() const { return _services.pairing.current().signingOut; }

 private:
  // Asks (saying how many records still wait to be sent), then has the
  // pairing sign out, saying at once that it waits for the connection, with
  // "Stop waiting". A failed or stopped sign-out keeps the machine paired
  // and shows why.
  QCoro::Task<> unpair();
  void render(const services::PairingState& state);
  // The head by the sync's state; a sync going on keeps the head of the
  // run before it.
  void renderHeading(const services::HarvestSyncState& state);

  PairingServices _services;
  PairedAccountView _view;
  std::optional<PairedHeadingView> _heading;
  services::HarvestSyncState _settled;
  QLabel* _headingIcon;
  QLabel* _headingText;
  QLabel* _error;
  // While unpairing: what it waits for, and the way to stop waiting.
  QLabel* _unpairing;
  QPushButton* _stopWaiting;
  QPushButton* _unpair;
};

// The pairing panel: the form while no account is paired, the paired view
// while one is; centred, at most 460 pixels wide.
class MachinePairingView : public QWidget {
  Q_OBJECT

 public:
  MachinePairingView(PairingServices services, QWidget* parent = nullptr);

  // The form or the paired view now shown.
  QWidget* body() const { return _body; }

 private:
  void showAccount(const services::MachineSession::Account& account);

  PairingServices _services;
  std::optional<services::MachineSession::Account> _shown;
  QVBoxLayout* _column;
  QPointer<QWidget> _body;
};

// The page "Machine pairing": its title over the pairing panel.
class MachinePairingPage : public QWidget {
  Q_OBJECT

 public:
  MachinePairingPage(PairingServices services, QWidget* parent = nullptr);

  MachinePairingView* view() const { return _view; }

 private:
  MachinePairingView* _view;
};

}  // namespace ui
