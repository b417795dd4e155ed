/*
 * Converts backend rows between JSON and typed records, and gives most of those records a hash and
 * a text form. Each fromJson reads its members through the json_fields helpers and fills the
 * record from a braced list, so values must stand in the order of the record's fields. Where there
 * is a toJson, it writes the same member names back, with null for absent values. Member details
 * are only read, from an answer with nested user and role objects. Invitation statuses use one
 * name table in both directions.
 */
#include "remote_db/tables/tables.h"

#include <array>

#include "remote_db/backend_errors.h"
#include "remote_db/json_fields.h"

namespace remote_db {
namespace f = json_fields;
namespace {

Json dateOrNull(const std::optional<shared_kernel::DateTime>& value) {
  // A date has to become ISO 8601 text first, so it cannot go through orNull below.
  return value ? Json(value->toIso8601()) : Json(nullptr);
}

template <typename T>
Json orNull(const std::optional<T>& value) {
  return value ? Json(*value) : Json(nullptr);
}

// The position of a name is the numeric value of its status: "declined" stands for the value 2. A
// new status needs its name at the matching place and a larger array size, or both conversions go
// wrong.
constexpr std::array<std::string_view, 5> kStatusNames = {"pending", "accepted", "declined", "expired", "revoked"};

}  // namespace

// ---- SystemUserRow ----

SystemUserRow SystemUserRow::fromJson(const Json& json) {
  constexpr std::string_view row = "SystemUserRow";
  SystemUserRow result{f::text(json, row, "id"), f::dateTime(json, row, "created_at"), f::text(json, row, "email"),
                       f::text(json, row, "type"), std::nullopt};
  // Without metadata the field stays empty. A value found must be an object and is copied, so the
  // record does not depend on the JSON it was read from.
  if (const Json* metadata = f::memberOrNull(json, "metadata")) {
    if (!metadata->is_object()) throw ResponseFormatError("SystemUserRow: \"metadata\" must be an object or null");
    result.metadata = *metadata;
  }
  return result;
}

Json SystemUserRow::toJson() const {
  Json json = Json::object();
  json["id"] = id;
  json["created_at"] = createdAt.toIso8601();
  json["email"] = email;
  json["type"] = type;
  // Absent metadata is written as an explicit null, so the member is there in either case.
  json["metadata"] = metadata ? *metadata : Json(nullptr);
  return json;
}

std::size_t SystemUserRow::hash() const {
  // Metadata is hashed by its JSON text. Json keeps the order of members, so {"a":1,"b":2} and
  // {"b":2,"a":1} give different texts. Absent metadata counts as an empty text, which dump does
  // not produce for any value.
  return shared_kernel::hashRecord("SystemUserRow", id, createdAt, email, type,
                                   metadata ? metadata->dump() : std::string());
}

std::string SystemUserRow::toString() const {
  // Absent metadata is shown as null, while hash uses an empty text for it.
  return shared_kernel::TextForm("SystemUserRow")
      .field("id", id)
      .field("createdAt", createdAt)
      .field("email", email)
      .field("type", type)
      .field("metadata", metadata ? metadata->dump() : std::string("null"))
      .str();
}

// ---- OrganizationRow ----

OrganizationRow OrganizationRow::fromJson(const Json& json) {
  constexpr std::string_view row = "OrganizationRow";
  // Values are matched by position, not by name: swapping the two dates or the two texts would
  // still compile and fill the wrong fields.
  return {f::number(json, row, "id"), f::dateTime(json, row, "created_at"), f::dateTime(json, row, "updated_at"),
          f::text(json, row, "business_name"), f::text(json, row, "business_id")};
}

Json OrganizationRow::toJson() const {
  Json json = Json::object();
  json["id"] = id;
  // Dates go out as ISO 8601 text, the form the other rows use too.
  json["created_at"] = createdAt.toIso8601();
  json["updated_at"] = updatedAt.toIso8601();
  json["business_name"] = businessName;
  json["business_id"] = businessId;
  return json;
}

std::size_t OrganizationRow::hash() const {
  // A field may take part in the hash only if equality compares it as well, otherwise equal
  // records could hash differently.
  return shared_kernel::hashRecord("OrganizationRow", id, createdAt, updatedAt, businessName, businessId);
}

std::string OrganizationRow::toString() const {
  return shared_kernel::TextForm("OrganizationRow")
      .field("id", id)
      .field("createdAt", createdAt)
      .field("updatedAt", updatedAt)
      .field("businessName", businessName)
      .field("businessId", businessId)
      .str();
}

// ---- OrganizationMemberDetailsRow ----

OrganizationMemberDetailsRow OrganizationMemberDetailsRow::fromJson(const Json& json) {
  constexpr std::string_view row = "OrganizationMemberDetailsRow";
  // The user's fields sit in an embedded object, so it is checked to be one before its email and
  // type are read. The reference points into json and is used only within this call.
  const Json& user = f::member(json, row, "system_user");
  f::requireObject(user, "OrganizationMemberDetailsRow.system_user");
  // The two empty places are for the role, which is optional and filled in below.
  OrganizationMemberDetailsRow result{f::strictInteger(json, row, "id"),
                                      f::dateTime(json, row, "created_at"),
                                      f::strictInteger(json, row, "organization_id"),
                                      f::text(json, row, "system_user_id"),
                                      f::text(user, "OrganizationMemberDetailsRow.system_user", "email"),
                                      f::text(user, "OrganizationMemberDetailsRow.system_user", "type"),
                                      std::nullopt,
                                      std::nullopt,
                                      f::textOrNull(json, row, "name"),
                                      f::textOrNull(json, row, "model")};
  const Json* roles = f::memberOrNull(json, "organization_member_role");
  // Only the first entry counts: [{"role":{"identifier":"x","name":"X"}}] gives x and X, and
  // further entries are not looked at. A missing or empty list, or a role that is not an object,
  // leaves both fields empty without an error.
  if (roles && roles->is_array() && !roles->empty()) {
    const Json* role = f::memberOrNull(roles->front(), "role");
    if (role && role->is_object()) {
      result.roleIdentifier = f::textOrNull(*role, "OrganizationMemberDetailsRow.role", "identifier");
      result.roleName = f::textOrNull(*role, "OrganizationMemberDetailsRow.role", "name");
    }
  }
  return result;
}

// ---- OrganizationInvitationStatus ----

std::string_view jsonValue(OrganizationInvitationStatus status) { return kStatusNames.at(static_cast<int>(status)); }

OrganizationInvitationStatus invitationStatusFromJson(std::string_view value) {
  // The reverse of jsonValue: the index of the matching name becomes the status. The comparison is
  // exact, so "Pending" does not match "pending", and a name not in the table throws instead of
  // falling back to a default.
  for (std::size_t i = 0; i < kStatusNames.size(); ++i) {
    if (kStatusNames[i] == value) return static_cast<OrganizationInvitationStatus>(i);
  }
  // The value itself is the backend's; it is short and not secret, but stays
  // out of the message all the same.
  throw ResponseFormatError("OrganizationInvitationRow: unknown invitation status");
}

std::string toString(OrganizationInvitationStatus status) {
  // For example OrganizationInvitationStatus.pending. jsonValue looks the name up with at, so a
  // value outside the table throws std::out_of_range.
  return "OrganizationInvitationStatus." + std::string(jsonValue(status));
}

// ---- OrganizationInvitationRow ----

OrganizationInvitationRow OrganizationInvitationRow::fromJson(const Json& json) {
  constexpr std::string_view row = "OrganizationInvitationRow";
  // Read ahead of the list because two cases follow: no status means pending, while an unknown one
  // throws.
  const auto status = f::textOrNull(json, row, "status");
  return {f::text(json, row, "id"),
          f::dateTime(json, row, "created_at"),
          f::number(json, row, "organization_id"),
          f::text(json, row, "invited_email"),
          f::numberOrNull(json, row, "invited_by_member_id"),
          f::number(json, row, "role_id"),
          status ? invitationStatusFromJson(*status) : OrganizationInvitationStatus::pending,
          f::dateTime(json, row, "expires_at"),
          f::textOrNull(json, row, "accepted_by_user_id"),
          f::dateTimeOrNull(json, row, "accepted_at")};
}

Json OrganizationInvitationRow::toJson() const {
  Json json = Json::object();
  json["id"] = id;
  json["created_at"] = createdAt.toIso8601();
  json["organization_id"] = organizationId;
  json["invited_email"] = invitedEmail;
  // An absent value is written as null rather than left out, here and for the two accepted members
  // below.
  json["invited_by_member_id"] = orNull(invitedByMemberId);
  json["role_id"] = roleId;
  // Written by name and not by number, so that invitationStatusFromJson can read it back.
  json["status"] = std::string(jsonValue(status));
  json["expires_at"] = expiresAt.toIso8601();
  json["accepted_by_user_id"] = orNull(acceptedByUserId);
  json["accepted_at"] = dateOrNull(acceptedAt);
  return json;
}

std::size_t OrganizationInvitationRow::hash() const {
  // The status goes in as its number, and optional fields are passed whole instead of being
  // replaced by a default.
  return shared_kernel::hashRecord("OrganizationInvitationRow", id, createdAt, organizationId, invitedEmail,
                                   invitedByMemberId, roleId, static_cast<int>(status), expiresAt, acceptedByUserId,
                                   acceptedAt);
}

std::string OrganizationInvitationRow::toString() const {
  // The status is turned into text by the free function, which must be called with its namespace:
  // inside this class the plain name toString finds the member function, which takes no argument.
  return shared_kernel::TextForm("OrganizationInvitationRow")
      .field("id", id)
      .field("createdAt", createdAt)
      .field("organizationId", organizationId)
      .field("invitedEmail", invitedEmail)
      .field("invitedByMemberId", invitedByMemberId)
      .field("roleId", roleId)
      .field("status", remote_db::toString(status))
      .field("expiresAt", expiresAt)
      .field("acceptedByUserId", acceptedByUserId)
      .field("acceptedAt", acceptedAt)
      .str();
}

}  // namespace remote_db
