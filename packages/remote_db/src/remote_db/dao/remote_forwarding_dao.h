#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <qcoro/qcorotask.h>

#include "remote_db/dao/remote_dao.h"
#include "remote_db/rest_query.h"
#include "shared_kernel/date_time.h"

namespace remote_db {

// One log of a claim or a release. Equality, order and hash use the four
// integers only: sets of LogKeyRow are sets of logs.
struct LogKeyRow {
  std::int64_t machineId = 0;
  std::int64_t objectKey = 0;
  std::int64_t stemNumber = 0;
  std::int64_t logKey = 0;
  std::optional<std::string> assortmentKey;

  // The four integer keys in this order, "assortment_key" only when present.
  Json toJson() const;
  // Reads the four integer keys; "assortment_key" is not read.
  static LogKeyRow fromJson(const Json& json);

  friend bool operator==(const LogKeyRow& a, const LogKeyRow& b) {
    return a.machineId == b.machineId && a.objectKey == b.objectKey && a.stemNumber == b.stemNumber &&
           a.logKey == b.logKey;
  }
  friend bool operator<(const LogKeyRow& a, const LogKeyRow& b);
  std::size_t hash() const;
};

// One landing as the backend's table holds it.
struct LandingRow {
  std::string id;
  std::int64_t harvestObjectId = 0;
  double latitude = 0;
  double longitude = 0;
  std::optional<std::string> name;
  shared_kernel::DateTime createdAt;
  // Corners as lists of two or more finite numbers (latitude first, further
  // numbers as the backend sent them); none unless the backend holds an
  // array.
  std::optional<std::vector<std::vector<double>>> outline;

  // Throws a ResponseFormatError for a row of another shape, an outline
  // corner with fewer than two numbers or anything but finite numbers
  // included.
  static LandingRow fromJson(const Json& json);
  friend bool operator==(const LandingRow&, const LandingRow&) = default;
};

// A landing of the backend's answer that could not be read: its id when the
// row names one as text, and why it was refused (the text never quotes the
// answer).
struct RefusedLanding {
  std::optional<std::string> id;
  std::string reason;

  friend bool operator==(const RefusedLanding&, const RefusedLanding&) = default;
};

// The landings of a harvest object as read: the readable ones in the order
// received, and the refused ones, so one malformed landing does not cost the
// others.
struct LandingListing {
  std::vector<LandingRow> rows;
  std::vector<RefusedLanding> refused;
};

// One line of the landing summary: one assortment put down at one landing.
struct LandingSummaryRow {
  std::string landingId;
  double latitude = 0;
  double longitude = 0;
  std::optional<std::string> landingName;
  std::optional<std::string> assortmentKey;
  std::optional<std::string> assortmentName;
  std::int64_t logCount = 0;
  double volumeM3 = 0;
  std::int64_t markingCount = 0;

  static LandingSummaryRow fromJson(const Json& json);
  friend bool operator==(const LandingSummaryRow&, const LandingSummaryRow&) = default;
};

// One harvester product of an assortment group.
struct AssortmentGroupProductRow {
  std::int64_t machineId = 0;
  std::int64_t productKey = 0;

  Json toJson() const;
  friend bool operator==(const AssortmentGroupProductRow&, const AssortmentGroupProductRow&) = default;
  std::size_t hash() const;
};

// One assortment group with its products.
struct AssortmentGroupRow {
  std::string id;
  std::string name;
  std::vector<AssortmentGroupProductRow> products;

  // {"id", "name", "products": [{"machine_id", "product_key"}, ...]}
  Json toJson() const;
  friend bool operator==(const AssortmentGroupRow&, const AssortmentGroupRow&) = default;
};

// One product of a harvest object as the backend counts it.
struct ObjectProductRow {
  std::int64_t machineId = 0;
  std::int64_t productKey = 0;
  std::optional<std::string> productName;
  std::int64_t logCount = 0;

  friend bool operator==(const ObjectProductRow&, const ObjectProductRow&) = default;
};

// An outline on the wire: [latitude, longitude] pairs in corner order.
using OutlinePairs = std::vector<std::pair<double, double>>;

// Backend side of: landings, forwarder loads, claimed logs and assortment
// groups. Each operation is one procedure call or one or two table reads;
// errors of the client reach the caller unchanged, and an answer of another
// shape than asked for fails with a ResponseFormatError. Nothing here is
// guarded, retried or logged.
class RemoteForwardingDao : public RemoteDao {
 public:
  using RemoteDao::RemoteDao;

  // ---- landings ----
  QCoro::Task<> createLanding(std::int64_t harvestObjectId, std::string landingId, std::optional<std::string> name,
                              std::int64_t organizationId, double latitude, double longitude);
  QCoro::Task<> saveLanding(std::int64_t harvestObjectId, std::string landingId, std::optional<std::string> name,
                            std::int64_t organizationId, OutlinePairs outline, double latitude, double longitude);
  QCoro::Task<> renameLanding(std::int64_t harvestObjectId, std::string landingId, std::string name,
                              std::int64_t organizationId);
  // True only when the procedure answers the JSON value true.
  QCoro::Task<bool> deleteLanding(std::int64_t harvestObjectId, std::string landingId, std::int64_t organizationId);
  // The object's landings, oldest first; a landing that cannot be read is
  // refused alone (the answer as a whole must still be a list).
  QCoro::Task<LandingListing> getLandings(std::int64_t harvestObjectId);
  QCoro::Task<std::vector<LandingSummaryRow>> landingSummary(std::int64_t harvestObjectId);

  // ---- loads ----
  QCoro::Task<> upsertLoad(std::vector<std::string> assortmentGroupIds, std::int64_t harvestObjectId,
                           std::optional<std::int64_t> harvestSubObjectId, std::string loadId,
                           std::optional<std::string> landingId, std::int64_t organizationId,
                           shared_kernel::DateTime startedAt, std::optional<shared_kernel::DateTime> unloadedAt);
  // The claims the backend accepted; an empty list makes no call.
  QCoro::Task<std::set<LogKeyRow>> claimLoadLogs(std::string loadId, std::vector<LogKeyRow> logs);
  // An empty list makes no call. Assortment keys are never sent.
  QCoro::Task<> releaseLoadLogs(std::string loadId, std::vector<LogKeyRow> logs);
  QCoro::Task<> dropLoadAssortments(std::vector<std::string> assortmentKeys, shared_kernel::DateTime droppedAt,
                                    std::string landingId, std::string loadId);
  // The logs claimed into any load of the object, by any machine.
  QCoro::Task<std::set<LogKeyRow>> getClaimedLogs(std::int64_t harvestObjectId);

  // ---- assortment groups ----
  QCoro::Task<std::vector<ObjectProductRow>> getObjectProducts(std::int64_t harvestObjectId);
  QCoro::Task<> saveAssortmentGroups(std::int64_t organizationId, std::int64_t harvestObjectId,
                                     std::vector<AssortmentGroupRow> groups);
  // The object's groups by name, each with its products.
  QCoro::Task<std::vector<AssortmentGroupRow>> getAssortmentGroups(std::int64_t harvestObjectId);

  // The wire text of a date-time: the UTC instant with milliseconds (and
  // microseconds when not zero) and a trailing "Z".
  static std::string isoUtc(const shared_kernel::DateTime& time);
};

}  // namespace remote_db

template <>
struct std::hash<remote_db::LogKeyRow> {
  std::size_t operator()(const remote_db::LogKeyRow& row) const { return row.hash(); }
};
template <>
struct std::hash<remote_db::AssortmentGroupProductRow> {
  std::size_t operator()(const remote_db::AssortmentGroupProductRow& row) const { return row.hash(); }
};
