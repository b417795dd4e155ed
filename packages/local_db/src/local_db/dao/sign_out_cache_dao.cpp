/*
 * Empties the account's local tables at sign-out while holding back unsent rows and the rows they
 * depend on. clearKeepingUnsent counts the unsent rows and then runs the clear helpers in a fixed
 * order within one transaction. Many deletes decide what stays by looking at what earlier ones
 * left, so sent measurements must be gone before the harvest mirror is cleared, and sent setting
 * values before the users are.
 */
#include "local_db/dao/sign_out_cache_dao.h"

// Sign-out clears across nearly every table.
#include "local_db/tables/all_tables.h"

#include "local_db/dao/authorization_dao.h"
#include "local_db/dao/dao_support.h"
#include "local_db/dao/organization_dao.h"
#include "shared_kernel/text_form.h"

namespace local_db {
namespace {

constexpr const char* kUnsentLoads = kLoadsWithUnsentWork;

void remove(Session& s, const TableSpec& table, const std::string& where) { s.deleteWhere(table, where); }

}  // namespace

// Uses the same tests for unsent work as the clears below, so the two have to change together.
// Rows kept merely because something refers to them are not counted: one unsent measurement with
// an already sent marking gives controlMeasurements 1 and markings 0, although both rows stay.
KeptOutboxRows countUnsentOutboxRows(Session& s) {
  KeptOutboxRows kept;
  kept.controlMeasurements = readCount(s, "SELECT COUNT(*) FROM control_measurement WHERE synced_at IS NULL");
  kept.logMatchCriteria = readCount(s, "SELECT COUNT(*) FROM log_match_criteria WHERE synced_at IS NULL");
  kept.markings = readCount(s, "SELECT COUNT(*) FROM harvest_object_unique_printer_mark WHERE synced_at IS NULL");
  kept.settings = readCount(s, "SELECT COUNT(*) FROM application_setting WHERE synced_at IS NULL");
  // This table is counted without a synced_at test, since an entry is unsent work simply by being
  // there.
  kept.assortmentGroupObjects = readCount(s, "SELECT COUNT(*) FROM assortment_group_outbox");
  kept.landings = readCount(s, "SELECT COUNT(*) FROM landing WHERE synced_at IS NULL");
  kept.forwarderLoads = readCount(s, std::string("SELECT COUNT(*) FROM forwarder_load WHERE id IN ") + kUnsentLoads);
  return kept;
}

namespace {

// Sent measurements go first, because the marks, policies and criteria below stay as long as a
// remaining measurement refers to them. In another order, sent measurements would still hold on to
// their rows.
void clearMarkingControl(Session& s) {
  remove(s, ControlMeasurement::tableSpec(), "synced_at IS NOT NULL");
  // The IS NOT NULL in the subquery is needed: in SQL, NOT IN over a set containing NULL is never
  // true, so a single measurement without a mark would stop this delete from removing anything.
  remove(s, HarvestObjectUniquePrinterMark::tableSpec(),
         "synced_at IS NOT NULL AND id NOT IN (SELECT harvest_object_unique_printer_mark_id FROM control_measurement "
         "WHERE harvest_object_unique_printer_mark_id IS NOT NULL)");
  remove(s, ControlMeasurementDeviationPolicy::tableSpec(),
         "id NOT IN (SELECT deviation_policy_id FROM control_measurement WHERE deviation_policy_id IS NOT NULL)");
  remove(s, LogMatchCriteria::tableSpec(),
         "synced_at IS NOT NULL AND id NOT IN (SELECT log_match_criteria_id FROM control_measurement "
         "WHERE log_match_criteria_id IS NOT NULL)");
}

// Works from the values upwards: an unsent value keeps its definition and its release, and either
// of these keeps the application. Proposals go without a condition.
void clearSettings(Session& s) {
  s.deleteWhere(ApplicationSettingProposal::tableSpec());
  remove(s, ApplicationSettingTable::tableSpec(), "synced_at IS NOT NULL");
  remove(s, ApplicationSettingMetadataTable::tableSpec(),
         "id NOT IN (SELECT application_setting_metadata_id FROM application_setting)");
  remove(s, ApplicationReleaseTable::tableSpec(), "id NOT IN (SELECT application_version_id FROM application_setting)");
  remove(s, ApplicationTable::tableSpec(),
         "id NOT IN (SELECT application_id FROM application_setting_metadata) "
         "AND id NOT IN (SELECT application_id FROM application_release)");
}

// A group stays while its harvest object has an outbox entry, and its products stay with it. With
// an empty outbox both tables are emptied, because NOT IN over an empty set is true for every row.
void clearAssortmentGroups(Session& s) {
  const std::string unsentObjects = "(SELECT harvest_object_id FROM assortment_group_outbox)";
  remove(s, AssortmentGroupProduct::tableSpec(),
         "assortment_group_id NOT IN (SELECT id FROM assortment_group WHERE harvest_object_id IN " + unsentObjects + ")");
  remove(s, AssortmentGroupTable::tableSpec(), "harvest_object_id NOT IN " + unsentObjects);
}

void clearForwarding(Session& s) {
  // The set is read once: deleting a load's rows changes what it selects.
  std::vector<SqlValue> kept;
  for (ResultRow row : s.select(std::string("SELECT id FROM forwarder_load WHERE id IN ") + kUnsentLoads)) {
    kept.push_back(row.at(std::size_t{0}));
  }
  // ("x NOT IN ()" cannot be written, and "NOT IN (NULL)" keeps everything.)
  const std::string keptLoads = kept.empty() ? std::string() : " NOT IN " + placeholders(kept.size());
  // Two kept loads give "forwarder_load_id NOT IN (?, ?)", with the ids bound from kept. With no
  // kept load there is neither a condition nor an argument.
  const auto notKept = [&](const char* column) { return kept.empty() ? std::string() : column + keptLoads; };
  s.deleteWhere(ForwarderLoadTrack::tableSpec(), notKept("forwarder_load_id"), kept);
  s.deleteWhere(ForwarderLoadDrop::tableSpec(), notKept("forwarder_load_id"), kept);
  s.deleteWhere(ForwarderLoadLog::tableSpec(), notKept("forwarder_load_id"), kept);
  s.deleteWhere(ForwarderLoadTable::tableSpec(), notKept("id"), kept);
  // Runs after the loads and drops are thinned out, so a sent landing stays only for a load or
  // drop that was itself kept.
  remove(s, LandingTable::tableSpec(),
         "synced_at IS NOT NULL AND id NOT IN (SELECT landing_id FROM forwarder_load WHERE landing_id IS NOT NULL) "
         "AND id NOT IN (SELECT landing_id FROM forwarder_load_drop)");
}

// The deletes form a chain in which each step tests against rows the earlier steps left. A kept
// measurement holds its log, the log its stem and product definition, the stem its object
// definition, and that its machine and harvest object. Moving a step forward would test it against
// rows about to go and keep too much.
void clearHarvestMirror(Session& s) {
  // What kept measurements and markings refer to stays; everything else
  // goes, children first.
  remove(s, LogTable::tableSpec(),
         "(machine_id, object_key, stem_number, log_key) NOT IN "
         "(SELECT machine_id, object_key, stem_number, log_key FROM control_measurement)");
  s.deleteWhere(StemCoordinates::tableSpec());
  remove(s, Stem::tableSpec(),
         "(machine_id, object_key, stem_number) NOT IN (SELECT machine_id, object_key, stem_number FROM log)");
  remove(s, SubObject::tableSpec(),
         "(machine_id, object_key, sub_object_key) NOT IN "
         "(SELECT machine_id, object_key, sub_object_key FROM stem WHERE sub_object_key IS NOT NULL)");
  remove(s, ClassifiedProductDefinition::tableSpec(),
         "(machine_id, product_key) NOT IN (SELECT machine_id, product_key FROM log)");
  // There are two ways to hold a species group. If a kept stem names group 2 while the product
  // definition of its log names group 3, both groups stay.
  remove(s, SpeciesGroupDefinition::tableSpec(),
         "(machine_id, species_group_key) NOT IN (SELECT machine_id, species_group_key FROM stem) "
         "AND (machine_id, species_group_key) NOT IN (SELECT machine_id, species_group_key "
         "FROM classified_product_definition WHERE species_group_key IS NOT NULL)");
  s.deleteWhere(HarvestObjectSessionTable::tableSpec());
  remove(s, ObjectDefinition::tableSpec(),
         "(machine_id, object_key) NOT IN (SELECT machine_id, object_key FROM stem) "
         "AND (machine_id, object_key) NOT IN (SELECT machine_id, object_key FROM sub_object)");
  remove(s, Machine::tableSpec(),
         "id NOT IN (SELECT machine_id FROM object_definition) "
         "AND id NOT IN (SELECT machine_id FROM species_group_definition)");
  remove(s, HarvestSubObject::tableSpec(),
         "id NOT IN (SELECT harvest_sub_object_id FROM sub_object) "
         "AND id NOT IN (SELECT harvest_sub_object_id FROM control_measurement WHERE harvest_sub_object_id IS NOT NULL) "
         "AND id NOT IN (SELECT harvest_sub_object_id FROM harvest_object_unique_printer_mark "
         "WHERE harvest_sub_object_id IS NOT NULL)");
  // A marking or measurement holds its harvest object directly, even when no object definition for
  // it is left.
  remove(s, HarvestObjectTable::tableSpec(),
         "id NOT IN (SELECT harvest_object_id FROM object_definition) "
         "AND id NOT IN (SELECT harvest_object_id FROM harvest_sub_object) "
         "AND id NOT IN (SELECT harvest_object_id FROM control_measurement) "
         "AND id NOT IN (SELECT harvest_object_id FROM harvest_object_unique_printer_mark)");
}

// Must follow clearSettings: before the sent values are gone, they would also hold their users
// here.
void clearAccount(Session& s) {
  OrganizationDao::clearLocalCacheInTransaction(s);
  s.deleteWhere(OrgHarvestObjectStem::tableSpec());
  s.deleteWhere(OrgHarvestObject::tableSpec());
  AuthorizationDao::clearLocalCacheInTransaction(s);
  s.deleteWhere(AuthSession::tableSpec());
  s.deleteWhere(OrganizationContext::tableSpec());
  // A user whose setting values are still unsent stays with them.
  remove(s, SystemUserTable::tableSpec(), "id NOT IN (SELECT system_user_id FROM application_setting)");
}

}  // namespace

std::string KeptOutboxRows::toString() const {
  return shared_kernel::TextForm("KeptOutboxRows")
      .field("controlMeasurements", controlMeasurements)
      .field("logMatchCriteria", logMatchCriteria)
      .field("markings", markings)
      .field("settings", settings)
      .field("assortmentGroupObjects", assortmentGroupObjects)
      .field("landings", landings)
      .field("forwarderLoads", forwarderLoads)
      .str();
}

QCoro::Task<KeptOutboxRows> SignOutCacheDao::clearKeepingUnsent() {
  auto task = _database.transaction([](Session& s) {
    // Counted in the same transaction as the deletes, so the returned numbers describe exactly the
    // state the clears start from.
    KeptOutboxRows kept = countUnsentOutboxRows(s);
    clearMarkingControl(s);
    clearSettings(s);
    clearAssortmentGroups(s);
    clearForwarding(s);
    clearHarvestMirror(s);
    clearAccount(s);
    return kept;
  });
  co_return co_await std::move(task);
}

}  // namespace local_db
