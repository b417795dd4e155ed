/*
 * Builds SQL conditions that reach across foreign keys. A composer writes column names against one
 * table or alias and carries the joins that alias needs; following a reference gives a composer
 * for the referenced table with that join added. Aliases come from the names alone, so two
 * conditions over the same reference agree on one join, and combining filters keeps it once. The
 * controlMeasurementRefs functions use this to select the measurements that belong to a given row.
 */
#include "local_db/managers.h"

namespace local_db {

// The parentheses keep an OR inside one side: "p OR q" and "r" give "(p OR q) AND (r)". The
// arguments of `a` go before those of `b`, matching the order of the two texts. Being an
// overloaded operator, it does not short-circuit.
Filter operator&&(Filter a, Filter b) {
  Filter both{"(" + a.sql + ") AND (" + b.sql + ")", std::move(a.args), std::move(a.joins)};
  both.args.insert(both.args.end(), b.args.begin(), b.args.end());
  // A join both sides need is added once, as a repeated alias would make its columns ambiguous.
  // Order is kept, so a join whose condition names an earlier alias still follows it.
  for (Join& join : b.joins) {
    if (std::find(both.joins.begin(), both.joins.end(), join) == both.joins.end()) both.joins.push_back(std::move(join));
  }
  return both;
}

// For example "t", "harvest_object_id", "harvest_object" and "id" give
// "t__harvest_object_id__harvest_object__id". The referring column is part of it so that two
// references from one table to the same other table get different aliases.
std::string referenceAlias(std::string_view referringTable, std::string_view referringColumn,
                           std::string_view referencedTable, std::string_view referencedColumn) {
  std::string alias;
  alias.append(referringTable).append("__").append(referringColumn).append("__");
  alias.append(referencedTable).append("__").append(referencedColumn);
  return alias;
}

// With _tableName "t" and the name "id" this gives "t"."id". Both are put in as they are, so
// neither may hold a double quote.
std::string ComposerBase::column(std::string_view name) const {
  std::string text;
  text.append(1, '"').append(_tableName).append("\".\"").append(name).append(1, '"');
  return text;
}

std::vector<Join> ComposerBase::joinReference(std::string_view referringTable, std::string_view referringColumn,
                                              std::string_view referencedTable,
                                              std::string_view referencedColumn) const {
  // Works on a copy, so this composer stays unchanged and can be followed along another reference.
  std::vector<Join> joins = _joins;
  const std::string alias = referenceAlias(referringTable, referringColumn, referencedTable, referencedColumn);
  Join join{std::string(referencedTable), alias,
            column(referringColumn) + " = \"" + alias + "\".\"" + std::string(referencedColumn) + "\""};
  // Goes last because its condition names this composer's own table, which the joins before it may
  // bring in.
  if (std::find(joins.begin(), joins.end(), join) == joins.end()) joins.push_back(std::move(join));
  return joins;
}

HarvestObjectFilterComposer HarvestObjectUniquePrinterMarkFilterComposer::harvestObjectId() const {
  // The same four names must go to both calls below, or the new composer would name an alias that
  // no join defines.
  constexpr std::string_view referring = HarvestObjectUniquePrinterMark::kSqlName;
  return HarvestObjectFilterComposer(referenceAlias(referring, "harvest_object_id", "harvest_object", "id"),
                                     joinReference(referring, "harvest_object_id", "harvest_object", "id"));
}

HarvestSubObjectFilterComposer HarvestObjectUniquePrinterMarkFilterComposer::harvestSubObjectId() const {
  constexpr std::string_view referring = HarvestObjectUniquePrinterMark::kSqlName;
  return HarvestSubObjectFilterComposer(referenceAlias(referring, "harvest_sub_object_id", "harvest_sub_object", "id"),
                                        joinReference(referring, "harvest_sub_object_id", "harvest_sub_object", "id"));
}

// The result can be followed further: calling harvestObjectId() on it adds a second join after
// this one.
HarvestObjectUniquePrinterMarkFilterComposer ControlMeasurementFilterComposer::harvestObjectUniquePrinterMarkId() const {
  constexpr std::string_view referring = ControlMeasurement::kSqlName;
  constexpr std::string_view referenced = HarvestObjectUniquePrinterMark::kSqlName;
  return HarvestObjectUniquePrinterMarkFilterComposer(
      referenceAlias(referring, "harvest_object_unique_printer_mark_id", referenced, "id"),
      joinReference(referring, "harvest_object_unique_printer_mark_id", referenced, "id"));
}

LogMatchCriteriaFilterComposer ControlMeasurementFilterComposer::logMatchCriteriaId() const {
  constexpr std::string_view referring = ControlMeasurement::kSqlName;
  return LogMatchCriteriaFilterComposer(referenceAlias(referring, "log_match_criteria_id", "log_match_criteria", "id"),
                                        joinReference(referring, "log_match_criteria_id", "log_match_criteria", "id"));
}

HarvestObjectUniquePrinterMarkTableManager DatabaseManagers::harvestObjectUniquePrinterMark() const {
  return {*_database, _database->harvestObjectUniquePrinterMark()};
}

LogMatchCriteriaTableManager DatabaseManagers::logMatchCriteria() const {
  return {*_database, _database->logMatchCriteria()};
}

ControlMeasurementTableManager DatabaseManagers::controlMeasurement() const {
  return {*_database, _database->controlMeasurement()};
}

// The result refers to this database and must not outlive it.
DatabaseManagers AppDatabase::managers() { return DatabaseManagers(*this); }

ControlMeasurementTableManager controlMeasurementRefs(AppDatabase& database,
                                                      const HarvestObjectUniquePrinterMarkData& mark) {
  // Compares the id of the joined mark row, not the foreign key column directly, so the filter
  // goes through the reference.
  return database.managers().controlMeasurement().filter(
      [&](const ControlMeasurementFilterComposer& f) { return f.harvestObjectUniquePrinterMarkId().id().equals(mark.id); });
}

ControlMeasurementTableManager controlMeasurementRefs(AppDatabase& database, const LogMatchCriteriaData& criteria) {
  return database.managers().controlMeasurement().filter(
      [&](const ControlMeasurementFilterComposer& f) { return f.logMatchCriteriaId().id().equals(criteria.id); });
}

}  // namespace local_db
