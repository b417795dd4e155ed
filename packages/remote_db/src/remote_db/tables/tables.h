#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "remote_db/session.h"
#include "shared_kernel/date_time.h"
#include "shared_kernel/text_form.h"

namespace remote_db {

// A row of the backend table system_user.
struct SystemUserRow {
  std::string id;
  shared_kernel::DateTime createdAt;
  std::string email;
  std::string type;
  // An object, or none.
  std::optional<Json> metadata;

  // Requires id, created_at, email and type as text (created_at a date-time);
  // metadata an object or null.
  static SystemUserRow fromJson(const Json& json);
  Json toJson() const;
  friend bool operator==(const SystemUserRow&, const SystemUserRow&) = default;
  std::size_t hash() const;
  std::string toString() const;
};

// A row of the backend table organization.
struct OrganizationRow {
  std::int64_t id = 0;
  shared_kernel::DateTime createdAt;
  shared_kernel::DateTime updatedAt;
  std::string businessName;
  std::string businessId;

  static OrganizationRow fromJson(const Json& json);
  Json toJson() const;
  friend bool operator==(const OrganizationRow&, const OrganizationRow&) = default;
  std::size_t hash() const;
  std::string toString() const;
};

// One member of an organization with its user and role, as the member query
// embeds them.
struct OrganizationMemberDetailsRow {
  std::int64_t id = 0;
  shared_kernel::DateTime createdAt;
  std::int64_t organizationId = 0;
  std::string systemUserId;
  std::string email;
  std::string type;
  std::optional<std::string> roleIdentifier;
  std::optional<std::string> roleName;
  std::optional<std::string> name;
  std::optional<std::string> model;

  static OrganizationMemberDetailsRow fromJson(const Json& json);
  friend bool operator==(const OrganizationMemberDetailsRow&, const OrganizationMemberDetailsRow&) = default;
};

enum class OrganizationInvitationStatus { pending, accepted, declined, expired, revoked };

// "pending", "accepted", ...
std::string_view jsonValue(OrganizationInvitationStatus status);
// Throws ResponseFormatError for a text outside the five values.
OrganizationInvitationStatus invitationStatusFromJson(std::string_view value);
// "OrganizationInvitationStatus.pending", ...
std::string toString(OrganizationInvitationStatus status);

// A row of the backend table organization_invitation.
struct OrganizationInvitationRow {
  std::string id;
  shared_kernel::DateTime createdAt;
  std::int64_t organizationId = 0;
  std::string invitedEmail;
  std::optional<std::int64_t> invitedByMemberId;
  std::int64_t roleId = 0;
  OrganizationInvitationStatus status = OrganizationInvitationStatus::pending;
  shared_kernel::DateTime expiresAt;
  std::optional<std::string> acceptedByUserId;
  std::optional<shared_kernel::DateTime> acceptedAt;

  // A missing or null status reads as pending.
  static OrganizationInvitationRow fromJson(const Json& json);
  Json toJson() const;
  friend bool operator==(const OrganizationInvitationRow&, const OrganizationInvitationRow&) = default;
  std::size_t hash() const;
  std::string toString() const;
};

}  // namespace remote_db

SHARED_KERNEL_STD_HASH(remote_db::SystemUserRow);
SHARED_KERNEL_STD_HASH(remote_db::OrganizationRow);
SHARED_KERNEL_STD_HASH(remote_db::OrganizationInvitationRow);
