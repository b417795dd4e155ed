/*
 * Stores the account before emitting, so slots calling current() see it.
 */
#include "services/backend/machine_session.h"

namespace services {

void MachineSession::set(Account account) {
  _account = std::move(account);
  emit changed(_account);
}

}  // namespace services
