/*
 * Reads the pending setting proposals aimed at the session's user and records how a proposal
 * ended. The query embeds each proposal's setting definition, from which fromJson takes the path
 * while checking the rest of the row. Accepting, declining and reverting all go through setStatus,
 * which writes the status and its time in one update.
 */
#include "remote_db/dao/application_setting_proposal_dao.h"

#include "remote_db/backend_client.h"
#include "remote_db/json_fields.h"

namespace remote_db {

ApplicationSettingProposalRow ApplicationSettingProposalRow::fromJson(const Json& json) {
  constexpr std::string_view what = "application_setting_proposal row";
  objectRow(json, what);
  ApplicationSettingProposalRow row;
  row.id = textField(json, "id", what);
  row.targetSystemUserId = textField(json, "target_system_user_id", what);
  // Read for the check alone: the value is dropped, but a row without a valid definition id is
  // refused.
  integerField(json, "application_setting_metadata_id", what);
  auto definition = json.find("application_setting_metadata");
  // A definition that is absent or null leaves `path` at its default and the row is still
  // accepted; one that is an object must have a text "path".
  if (definition != json.end() && definition->is_object()) {
    row.path = textField(*definition, "path", "application_setting_metadata of a proposal");
  }
  row.proposedValue = textField(json, "proposed_value", what);
  row.proposedBySystemUserId = textField(json, "proposed_by_system_user_id", what);
  row.status = textField(json, "status", what);
  row.createdAt = shared_kernel::DateTime::parse(textField(json, "created_at", what));
  if (auto resolved = optionalTextField(json, "resolved_at", what)) shared_kernel::DateTime::parse(*resolved);
  row.batchId = optionalTextField(json, "batch_id", what);
  return row;
}

QCoro::Task<std::vector<ApplicationSettingProposalRow>> ApplicationSettingProposalDao::getPendingForCurrentUser() {
  const std::optional<std::string> userId = client().sessionUserId();
  // With no user to filter by, nothing is sent. The caller gets the same empty list as for a user
  // without pending proposals.
  if (!userId) co_return std::vector<ApplicationSettingProposalRow>{};
  auto reading = client()
                     .from("application_setting_proposal")
                     .select("*, application_setting_metadata(path)")
                     .eq("target_system_user_id", *userId)
                     .eq("status", "pending")
                     .order("created_at")
                     .execute();
  Json rows = co_await std::move(reading);
  co_return json_fields::listOf(rows, "the answer to application_setting_proposal",
                                ApplicationSettingProposalRow::fromJson);
}

QCoro::Task<> ApplicationSettingProposalDao::setStatus(std::string proposalId, std::string status,
                                                       shared_kernel::DateTime now) {
  Json changes = Json::object();
  changes["status"] = status;
  // Converted to UTC so that the stored time does not depend on the caller's zone: 10:00 at +02:00
  // is written as 08:00 UTC.
  changes["resolved_at"] = now.toUtc().toIso8601();
  // Matches by id alone, whatever status the row has, so an accepted proposal can still become
  // "reverted"; its "resolved_at" is then replaced by the time of the revert.
  auto writing = client().from("application_setting_proposal").update(std::move(changes)).eq("id", proposalId).execute();
  co_await std::move(writing);
}

QCoro::Task<> ApplicationSettingProposalDao::resolve(std::string proposalId, bool accepted,
                                                     shared_kernel::DateTime now) {
  // Not a coroutine itself: it returns the task of setStatus, whose by-value parameters keep the
  // strings alive after this call has ended.
  return setStatus(std::move(proposalId), accepted ? "accepted" : "declined", now);
}

QCoro::Task<> ApplicationSettingProposalDao::markReverted(std::string proposalId, shared_kernel::DateTime now) {
  return setStatus(std::move(proposalId), "reverted", now);
}

}  // namespace remote_db
