#pragma once

#include <optional>
#include <string>
#include <vector>

#include <qcoro/qcorotask.h>

#include "remote_db/dao/remote_dao.h"
#include "remote_db/rest_query.h"
#include "shared_kernel/date_time.h"

namespace remote_db {

// One setting proposal as the backend's "application_setting_proposal"
// table holds it, with the path of the definition it names (empty when the
// answer carries no definition).
struct ApplicationSettingProposalRow {
  std::string id;
  std::string targetSystemUserId;
  std::string path;
  std::string proposedValue;
  std::string proposedBySystemUserId;
  std::string status;
  shared_kernel::DateTime createdAt;
  std::optional<std::string> batchId;

  friend bool operator==(const ApplicationSettingProposalRow&, const ApplicationSettingProposalRow&) = default;

  // Fails with a ResponseFormatError for a missing or mistyped member, and
  // with shared_kernel::FormatException for a date-time that does not parse.
  static ApplicationSettingProposalRow fromJson(const Json& json);
};

// Backend side of: setting proposals made for the signed-in user, and their answers.
class ApplicationSettingProposalDao : public RemoteDao {
 public:
  using RemoteDao::RemoteDao;

  // The live session user's pending proposals, oldest first; without a live
  // session nothing is sent and the list is empty.
  QCoro::Task<std::vector<ApplicationSettingProposalRow>> getPendingForCurrentUser();
  // Answers a proposal: "accepted" or "declined", resolved at `now`.
  QCoro::Task<> resolve(std::string proposalId, bool accepted, shared_kernel::DateTime now);
  // Reports an accepted proposal as undone ("reverted"), resolved at `now`.
  QCoro::Task<> markReverted(std::string proposalId, shared_kernel::DateTime now);

 private:
  QCoro::Task<> setStatus(std::string proposalId, std::string status, shared_kernel::DateTime now);
};

}  // namespace remote_db
