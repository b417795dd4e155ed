#include "services/machine_session.h"

namespace services {

MachineSession& MachineSession::instance() {
  // Lives until the process ends.
  static auto* session = new MachineSession();
  return *session;
}

void MachineSession::set(Account account) {
  _account = std::move(account);
  emit changed(_account);
}

}  // namespace services
