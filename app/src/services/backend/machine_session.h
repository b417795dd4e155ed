#pragma once

#include <optional>

#include <QObject>

#include "services/backend/machine_account.h"

namespace services {

// The machine account paired with this computer, or none. Start-up sets the
// account restored from the stored session, the pairing form the signed-in
// one, and unpairing none. Follow it with services::follow (the latest value
// first, then every later one).
class MachineSession : public QObject {
  Q_OBJECT

 public:
  using Account = std::optional<MachineAccount>;

  explicit MachineSession(QObject* parent = nullptr) : QObject(parent) {}

  const Account& current() const { return _account; }
  bool isPaired() const { return _account.has_value(); }

  // Publishes `account`; every set is published, also an equal one.
  void set(Account account);

 signals:
  void changed(const services::MachineSession::Account& account);

 private:
  Account _account;
};

}  // namespace services
