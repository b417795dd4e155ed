// The generated rows, companions and table objects, without a database file.
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

#include <gtest/gtest.h>

#include "local_db/app_database.h"
#include "local_db/tables/all_tables.h"

using namespace local_db;
using shared_kernel::DateTime;

namespace {

// Six fields carry a value and four are empty, so column maps built from this row hold six entries
// by default and ten when empty fields are kept. The whole-number longitude and the 120
// milliseconds are there to show how the text forms print them.
LandingData landing() {
  return LandingData{.id = "L-1",
                     .organizationId = 12,
                     .harvestObjectId = 88,
                     .latitude = 59.3321,
                     .longitude = 18.0,
                     .name = std::nullopt,
                     .createdAt = DateTime::utc(2024, 5, 6, 7, 8, 9, 120),
                     .syncedAt = std::nullopt,
                     .outline = std::nullopt,
                     .deletedAt = std::nullopt};
}

}  // namespace

TEST(TableLayer, CreationStatementOfMachine) {
  // The whole statement is compared, so quoting, spacing and column order are all part of the
  // expectation. Table and column names are quoted, while the table constraint texts appear
  // exactly as written, without quotes around their columns.
  EXPECT_EQ(Machine::tableSpec().createStatement(),
            "CREATE TABLE IF NOT EXISTS \"machine\" (\"id\" INTEGER PRIMARY KEY NOT NULL, \"machine_key\" TEXT NOT NULL, "
            "\"machine_base_manufacturer\" TEXT NOT NULL, \"machine_base_model\" TEXT NOT NULL, UNIQUE(machine_key));");
  // Empty constraint texts leave a bare name and type; table constraints
  // follow the columns in declaration order.
  EXPECT_EQ(ClassifiedProductDefinition::tableSpec().createStatement(),
            "CREATE TABLE IF NOT EXISTS \"classified_product_definition\" (\"machine_id\" INTEGER NOT NULL, "
            "\"species_group_key\" INTEGER, \"product_key\" INTEGER NOT NULL, \"product_user_id\" TEXT, "
            "\"product_name\" TEXT NOT NULL, \"modification_date\" TEXT, FOREIGN KEY(machine_id, "
            "species_group_key)REFERENCES species_group_definition(machine_id, species_group_key)ON DELETE CASCADE, "
            "PRIMARY KEY(machine_id, product_key));");
}

TEST(TableLayer, TextFormOfTheLandingExample) {
  // A whole double keeps its decimal (18.0, not 18), a field without value prints as null, and a
  // UTC time ends in Z.
  EXPECT_EQ(landing().toString(),
            "LandingData(id: L-1, organizationId: 12, harvestObjectId: 88, latitude: 59.3321, longitude: 18.0, "
            "name: null, createdAt: 2024-05-06 07:08:09.120Z, syncedAt: null, outline: null, deletedAt: null)");
  // A local time prints its own clock fields without the Z, so the expected text is the same in
  // whatever zone the test runs.
  const OrganizationContextData context{.systemUserId = "u-17",
                                        .updatedAt = DateTime::local(2024, 5, 6, 7, 8, 9, 120),
                                        .selectedOrganizationId = std::nullopt};
  EXPECT_EQ(context.toString(),
            "OrganizationContextData(systemUserId: u-17, updatedAt: 2024-05-06 07:08:09.120, selectedOrganizationId: null)");
}

TEST(TableLayer, RowEqualityFollowsTheFieldRules) {
  LandingData a = landing();
  LandingData b = landing();
  // Both zeros compare equal although their bits differ. The hash must therefore treat them alike
  // too, or two equal rows could land in different buckets of a hash container.
  b.latitude = 0.0;
  a.latitude = -0.0;
  EXPECT_EQ(a, b);
  EXPECT_EQ(a.hash(), b.hash());

  // NaN is unequal to itself, so two separate rows holding it differ even when all their other
  // fields match.
  a.latitude = b.latitude = std::numeric_limits<double>::quiet_NaN();
  EXPECT_NE(a, b);
  // Comparing the fields alone would give false here because of the NaN latitude; a row compared
  // with the very same object still has to come out equal.
  EXPECT_EQ(a, a) << "a row equals itself";

  LandingData utc = landing();
  LandingData local = landing();
  // toLocal() keeps the instant and changes only whether the time counts as UTC or local. That
  // difference alone makes the rows unequal, and it shows in their text as well.
  local.createdAt = utc.createdAt.toLocal();
  EXPECT_NE(utc, local);
  EXPECT_NE(utc.toString(), local.toString());

  const ForwarderLoadData load{.id = "F", .organizationId = 1, .harvestObjectId = 2, .harvestSubObjectId = std::nullopt,
                               .assortmentKeys = "[]", .startedAt = DateTime::utc(2024, 1, 1)};
  ForwarderLoadData zero = load;
  // A present 0 is not the same as no value; treating the empty optional as zero would make these
  // two loads equal.
  zero.harvestSubObjectId = 0;
  EXPECT_NE(load, zero);
}

TEST(TableLayer, ColumnMapsAndJsonOfRows) {
  const LandingData row = landing();
  // By default the four empty fields are left out, and the remaining names keep the declaration
  // order, so created_at follows longitude directly.
  std::vector<std::string_view> names;
  for (const ColumnEntry& entry : row.toColumns()) names.push_back(entry.name);
  EXPECT_EQ(names, (std::vector<std::string_view>{"id", "organization_id", "harvest_object_id", "latitude",
                                                   "longitude", "created_at"}));
  // Without nullToAbsent the fields without value are written as NULL.
  const ColumnMap all = row.toColumns(false);
  // The size check is an ASSERT so that a shorter map stops the test before index 5 is read. With
  // all ten columns kept, index 5 is name; in the shorter map above, that position belongs to
  // created_at.
  ASSERT_EQ(all.size(), 10u);
  EXPECT_EQ(all[5].name, "name");
  EXPECT_TRUE(isNull(all[5].value));

  // A row declared without values starts from zero and empty fields, never
  // from what the memory held before.
  alignas(LandingData) unsigned char storage[sizeof(LandingData)];
  // The fill pattern makes a member without an initialiser visible. Fresh memory could happen to
  // be zero and hide it.
  std::memset(storage, 0xAB, sizeof storage);
  // There are deliberately no braces or parentheses after the type: default initialisation runs
  // only the members' own initialisers, whereas an empty pair of braces would zero plain numbers
  // and make the check pointless.
  const LandingData* blank = new (storage) LandingData;
  EXPECT_EQ(blank->organizationId, 0);
  EXPECT_EQ(blank->latitude, 0.0);
  EXPECT_TRUE(blank->id.empty());
  // The object lives in a byte array, so nothing destroys it automatically. The destructor has to
  // be called by hand, and only after the last read through the pointer.
  blank->~LandingData();
  // Unlike the default column map, the JSON keeps empty fields as null. Its keys are the column
  // names, and the time has a T between date and time where toString() prints a space.
  EXPECT_EQ(row.toJson().dump(),
            R"({"id":"L-1","organization_id":12,"harvest_object_id":88,"latitude":59.3321,"longitude":18.0,)"
            R"("name":null,"created_at":"2024-05-06T07:08:09.120Z","synced_at":null,"outline":null,"deleted_at":null})");
}

TEST(TableLayer, CompanionsTellAbsentFromPresentNull) {
  // insert() takes the five fields given here; syncedAt is not among them and stays absent.
  OrganizationCompanion absent = OrganizationCompanion::insert(
      {.id = 1, .createdAt = DateTime::utc(2024, 1, 1), .updatedAt = DateTime::utc(2024, 1, 1),
       .businessName = "Skog AB", .businessId = "556677-8899"});
  OrganizationCompanion presentNull = absent;
  // Assigning nullopt does not reset the field to absent. It makes it present with the value NULL,
  // which a write would then store.
  presentNull.syncedAt = std::nullopt;

  EXPECT_NE(absent, presentNull);
  EXPECT_NE(absent.toString(), presentNull.toString());
  EXPECT_NE(absent.toString().find("syncedAt: Value.absent()"), std::string::npos) << absent.toString();
  EXPECT_NE(presentNull.toString().find("syncedAt: Value(null)"), std::string::npos) << presentNull.toString();
  // An absent field gives no entry, while a present NULL gives one: five columns against six. The
  // extra entry sits at index 3, its place in the column order, even though it was assigned last.
  EXPECT_EQ(absent.toColumns().size(), 5u);
  ASSERT_EQ(presentNull.toColumns().size(), 6u);
  EXPECT_TRUE(isNull(presentNull.toColumns()[3].value));

  // Built in another order, equal and hashing alike.
  OrganizationCompanion other;
  other.businessId = "556677-8899";
  other.businessName = "Skog AB";
  other.updatedAt = DateTime::utc(2024, 1, 1);
  other.createdAt = DateTime::utc(2024, 1, 1);
  other.id = 1;
  EXPECT_EQ(other, absent);
  EXPECT_EQ(other.hash(), absent.hash());
}

TEST(TableLayer, ValidationMessages) {
  LogCompanion withoutLength;
  withoutLength.machineId = 1;
  withoutLength.objectKey = 2;
  withoutLength.stemNumber = 3;
  withoutLength.logKey = 4;
  withoutLength.productKey = 5;
  // The last argument tells an insert (true) from an update (false). Only an insert requires the
  // missing length; an update may leave a column out because the stored value stays.
  ValidationResult insert = validateColumns(LogTable::tableSpec(), withoutLength.toColumns(), true);
  ASSERT_EQ(insert.failures().size(), 1u);
  EXPECT_EQ(insert.failures()[0].fieldName, "length");
  EXPECT_EQ(insert.failures()[0].message, "This value was required, but isn't present");
  EXPECT_TRUE(validateColumns(LogTable::tableSpec(), withoutLength.toColumns(), false).isValid())
      << "the same companion passes as an update";

  // Two required fields are left unset to show that the checks do not stop at the first failure:
  // one exception reports both.
  SubObjectCompanion twoMissing;
  twoMissing.machineId = 1;
  twoMissing.objectKey = 2;
  twoMissing.subObjectKey = 3;
  twoMissing.harvestSubObjectId = 4;
  try {
    (void)forInsert(twoMissing);
    // Reached only if forInsert() returns normally, so a check that fails to throw cannot pass
    // unnoticed.
    FAIL() << "an incomplete companion was accepted";
  } catch (const InvalidDataException& e) {
    // The message embeds the companion's own text, so the expectation is built from toString().
    // One bullet line per failure follows, each ending in a line break, including the last.
    EXPECT_EQ(std::string(e.what()),
              "Sorry, " + twoMissing.toString() +
                  " cannot be used for that because: \n"
                  "\u2022 subObjectUserId: This value was required, but isn't present\n"
                  "\u2022 subObjectName: This value was required, but isn't present\n");
  }

  // A NULL in a non-null column, as a raw column map can hold it.
  ValidationResult nulls = validateColumns(Machine::tableSpec(), {{"machine_key", SqlNull{}}}, false);
  // The check runs in update form, so the other missing columns are not reported. A NULL that is
  // present is refused all the same, which leaves exactly one failure.
  ASSERT_EQ(nulls.failures().size(), 1u);
  EXPECT_EQ(nulls.failures()[0].message,
            "This column is not nullable and doesn't have a default value. Null fields thus can't be inserted.");

  // The INTEGER key is SQLite's row id and may be left out; a TEXT key may not.
  EXPECT_TRUE(validateColumns(HarvestObjectTable::tableSpec(),
                              HarvestObjectCompanion::insert({.objectUserId = "u", .contractNumber = "c", .objectName = "n"})
                                  .toColumns(),
                              true)
                  .isValid());
  EXPECT_FALSE(validateColumns(LandingTable::tableSpec(), LandingCompanion{}.toColumns(), true).isValid());
  // Tables the system never inserts into report no missing column.
  EXPECT_TRUE(validateColumns(Permission::tableSpec(), {}, false).isValid());
}

TEST(TableLayer, InsertFormsAndRowid) {
  auto session = AuthSessionCompanion::insert({.createdAt = DateTime::utc(2024, 1, 1),
                                               .updatedAt = DateTime::utc(2024, 1, 1),
                                               .systemUserId = "u-1",
                                               .session = "{\"token\":\"secret\"}"});
  // The call passes no id; insert() sets it to 1 itself.
  EXPECT_EQ(session.id.value(), 1);
  EXPECT_FALSE(session.password.present());
  EXPECT_EQ(session.toString().find("secret"), std::string::npos) << "the session never shows";

  // value and build are given as nullopt, yet they appear among the column names below, because
  // insert() marks them present with NULL. Fields not passed at all, such as count and refusals,
  // stay out of the map.
  auto outbox = MachineEventOutboxCompanion::insert({.id = "e", .type = "t", .severity = "info", .source = "app",
                                                     .occurredAt = DateTime::utc(2024, 1, 1),
                                                     .lastOccurredAt = DateTime::utc(2024, 1, 1), .value = std::nullopt,
                                                     .details = "{}", .mergeKey = "[]", .build = std::nullopt});
  std::vector<std::string_view> names;
  for (const ColumnEntry& entry : outbox.toColumns()) names.push_back(entry.name);
  EXPECT_EQ(names, (std::vector<std::string_view>{"id", "type", "severity", "source", "occurred_at", "last_occurred_at",
                                                   "value", "details", "merge_key", "build"}));

  StemCoordinatesCompanion coordinate = StemCoordinatesCompanion::insert(
      {.machineId = 1, .objectKey = 2, .stemNumber = 3, .receiverPosition = 0, .latitude = 1.5, .longitude = 2.5,
       .altitude = 123});
  // The seven columns counted below are the seven values given to insert(). Setting rowid adds
  // none, though the text form does show it.
  coordinate.rowid = 99;
  EXPECT_EQ(coordinate.toColumns().size(), 7u) << "rowid never reaches a column map";
  EXPECT_NE(coordinate.toString().find("rowid: Value(99)"), std::string::npos);
}

TEST(TableLayer, CopyWithKeepsTheOtherFields) {
  const MachineEventOutboxData row{.id = "a", .type = "printer_not_responding", .severity = "error", .source = "app",
                                   .occurredAt = DateTime::utc(2024, 1, 1), .lastOccurredAt = DateTime::utc(2024, 1, 2),
                                   .value = 1.5, .details = "{}", .mergeKey = "[]", .count = 7, .build = 42,
                                   .refusals = 3};
  // The arguments are positional: id, occurredAt, count and refusals. The final 0 is an actual new
  // value replacing 3, not a sign to keep the old one.
  const MachineEventOutboxData copy = row.copyWith("b", DateTime::utc(2024, 1, 3), 3, 0);
  EXPECT_EQ(copy.id, "b");
  EXPECT_EQ(copy.occurredAt, DateTime::utc(2024, 1, 3));
  EXPECT_EQ(copy.count, 3);
  EXPECT_EQ(copy.refusals, 0);
  EXPECT_EQ(copy.lastOccurredAt, row.lastOccurredAt);
  EXPECT_EQ(copy.value, row.value);
  EXPECT_EQ(copy.build, row.build);
  EXPECT_EQ(copy.mergeKey, row.mergeKey);
}
