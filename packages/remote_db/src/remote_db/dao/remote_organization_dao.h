#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <QByteArray>
#include <qcoro/qcorotask.h>

#include "remote_db/dao/remote_dao.h"
#include "remote_db/tables/tables.h"

namespace remote_db {

// A row of "list_org_harvest_objects".
struct OrgHarvestObjectRow {
  std::int64_t harvestObjectId = 0;
  std::int64_t machineId = 0;
  std::int64_t objectKey = 0;
  std::string objectName;
  std::string contractNumber;
  std::string objectUserId;
  std::optional<std::string> machineName;
  std::optional<std::string> machineModel;
  shared_kernel::DateTime startDate;
  std::optional<shared_kernel::DateTime> endDate;
  std::int64_t stemCount = 0;
  std::int64_t logCount = 0;
  std::optional<double> latitude;
  std::optional<double> longitude;

  static OrgHarvestObjectRow fromJson(const Json& json);
  friend bool operator==(const OrgHarvestObjectRow&, const OrgHarvestObjectRow&) = default;
};

// A row of "get_org_object_stems".
struct ObjectStemRow {
  std::int64_t stemNumber = 0;
  std::int64_t speciesGroupKey = 0;
  shared_kernel::DateTime harvestDate;
  std::optional<double> machineLat;
  std::optional<double> machineLon;
  std::optional<double> craneLat;
  std::optional<double> craneLon;
  std::int64_t logCount = 0;

  static ObjectStemRow fromJson(const Json& json);
  friend bool operator==(const ObjectStemRow&, const ObjectStemRow&) = default;
};

// A row of "list_shared_harvest_objects".
struct SharedHarvestObjectRow {
  std::int64_t harvestObjectId = 0;
  std::int64_t machineId = 0;
  std::int64_t objectKey = 0;
  std::string objectName;
  std::string contractNumber;
  std::string objectUserId;
  std::int64_t harvesterOrganizationId = 0;
  std::int64_t stemCount = 0;
  std::int64_t logCount = 0;
  std::optional<std::string> machineName;
  std::optional<std::string> machineModel;
  std::optional<double> latitude;
  std::optional<double> longitude;

  static SharedHarvestObjectRow fromJson(const Json& json);
  friend bool operator==(const SharedHarvestObjectRow&, const SharedHarvestObjectRow&) = default;
};

// One page of "get_org_object_detail": the objects and rows as JSON objects.
struct OrgObjectDetailPage {
  Json machine;
  Json harvestObject;
  std::vector<Json> harvestSubObjects;
  Json objectDefinition;
  std::vector<Json> subObjects;
  std::vector<Json> speciesGroupDefinitions;
  std::vector<Json> classifiedProductDefinitions;
  std::vector<Json> stems;
  std::vector<Json> stemCoordinates;
  std::vector<Json> logs;
  // None on the last page.
  std::optional<std::int64_t> nextAfterStemNumber;

  // Arrays that are null or missing read as empty; an element that is not an
  // object fails the page.
  static OrgObjectDetailPage fromJson(Json json);
};

// The lists of a detail page ("get_org_object_detail") that can be long:
// read element by element, never kept as a whole.
enum class DetailRowList { stems, stemCoordinates, logs };

// A detail page read but for its row lists: `head` holds everything else
// (its stems, stemCoordinates and logs are empty), `body` is the text that
// readDetailRows reads them from.
struct OrgObjectDetailText {
  OrgObjectDetailPage head;
  QByteArray body;
  // Whether the text holds the stems before the stem coordinates and those
  // before the logs (each list once): then one pass reads all three in the
  // order they are written.
  bool rowListsInOrder = true;
};

// Backend side of: organizations, members, invitations and the harvest objects they see.
class RemoteOrganizationDao : public RemoteDao {
 public:
  // Rows per request of the paged procedures.
  static constexpr std::int64_t kListingPage = 900;
  // Organizations per request.
  static constexpr std::int64_t kOrganizationPage = 500;
  // Stems per detail page ("p_limit").
  static constexpr std::int64_t kDetailStems = 2000;

  using RemoteDao::RemoteDao;

  // ---- organizations ----
  // Empty without a live session. A platform admin reads every
  // organization, anyone else those of accessible_organization_ids; in
  // pages of 500, by id, under the same stop rule as listAll.
  QCoro::Task<std::vector<OrganizationRow>> getOrganizationsForCurrentUser();
  QCoro::Task<std::vector<OrganizationMemberDetailsRow>> getOrganizationMembers(std::int64_t organizationId);
  QCoro::Task<std::vector<OrganizationInvitationRow>> getOrganizationInvitationsForOrganization(
      std::int64_t organizationId);
  // has_global_permission("organization.create"); any failure is false.
  QCoro::Task<bool> isPlatformAdmin();
  // accessible_organization_ids; an answer that is not a list is empty.
  QCoro::Task<std::set<std::int64_t>> accessibleIds();

  // ---- harvest objects ----
  QCoro::Task<std::vector<OrgHarvestObjectRow>> getOrgHarvestObjects(std::int64_t organizationId);
  QCoro::Task<std::vector<ObjectStemRow>> getObjectStems(std::int64_t machineId, std::int64_t objectKey);
  // One page of up to 2000 stems after `afterStemNumber`. The answer is
  // decoded and split on a worker thread.
  QCoro::Task<OrgObjectDetailPage> getObjectDetail(std::int64_t machineId, std::int64_t objectKey,
                                                   std::int64_t afterStemNumber);
  // The same page with its stems, coordinates and logs left in the text
  // (readDetailRows reads them later, element by element); the rest is
  // read and checked on a worker thread, with getObjectDetail's errors.
  QCoro::Task<OrgObjectDetailText> getObjectDetailText(std::int64_t machineId, std::int64_t objectKey,
                                                       std::int64_t afterStemNumber);
  QCoro::Task<std::vector<SharedHarvestObjectRow>> listSharedHarvestObjects();

 private:
  // Every page of a paged procedure, each element through Row::fromJson. A
  // page whose rows (by key) repeat the page before it, or a full page past
  // BackendClient::Options::maxListingPages, fails the listing with a
  // ResponseFormatError: nothing of it is answered.
  template <typename Row>
  QCoro::Task<std::vector<Row>> listAll(std::string function, Json params);
};

}  // namespace remote_db
