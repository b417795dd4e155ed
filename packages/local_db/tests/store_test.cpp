// The store core on real database files: creation, opening, value storage,
// companions, transactions and what the references do.
#include <sqlite3.h>

#include <gtest/gtest.h>

#include "database_fixture.h"
#include "local_db/database_files.h"
#include "local_db/schema.h"
#include "mirror_seed.h"
#include "testing/scoped_time_zone.h"

using namespace local_db;
using local_db_testing::DatabaseTest;
using shared_kernel::DateTime;
using testing_support::runTask;

namespace {

// The test compares this list with the tables in the order they were created, so a new table must
// be added at its exact place. It has 41 entries, the number the table object test expects from
// allTables.
const std::vector<std::string> kCreationOrder = {
    "system_user", "permission", "role", "role_permission_grant", "system_user_role", "organization",
    "organization_member", "organization_invitation", "organization_context", "auth_session", "harvest_object",
    "harvest_sub_object", "harvest_object_unique_printer_mark", "log_match_criteria",
    "control_measurement_deviation_policy", "machine", "object_definition", "sub_object", "species_group_definition",
    "stem", "classified_product_definition", "log", "control_measurement", "stem_coordinates",
    "harvest_object_session", "application", "application_release", "application_setting_metadata",
    "application_setting", "application_setting_proposal", "org_harvest_object", "org_harvest_object_stem",
    "assortment_group", "assortment_group_product", "assortment_group_outbox", "landing", "forwarder_load",
    "forwarder_load_log", "forwarder_load_drop", "forwarder_load_track", "machine_event_outbox"};

// Runs SQL on the file with a connection of its own (outside the store).
void rawExecute(const std::filesystem::path& file, const std::string& sql) {
  // This skips what the store does on opening, such as the schema check, so a test can alter a
  // file before the store first sees it. The connection is gone when the function returns.
  auto connection = Connection::open(file);
  connection->executeScript(sql);
}

// Name and business id are derived from the id, so rows with different ids differ in these too: id
// 2 gives "Skog 2" and "55-2".
OrganizationCompanion organization(std::int64_t id, DateTime created = DateTime::utc(2024, 1, 1)) {
  return OrganizationCompanion::insert({.id = id, .createdAt = created, .updatedAt = created,
                                        .businessName = "Skog " + std::to_string(id), .businessId = "55-" + std::to_string(id)});
}

}  // namespace

class StoreTest : public DatabaseTest {};

TEST_F(StoreTest, ANewFileGetsTheWholeSchema) {
  // The store opens its file on the first statement and prints schema problems to stdout, so the
  // capture has to begin before that statement runs.
  testing::internal::CaptureStdout();
  auto tables = run([](Session& s) {
    std::vector<std::string> names;
    // In a new file the rowid order of sqlite_master is the order of creation. The two tables
    // filtered out are not part of the declared schema order.
    for (ResultRow row : s.select("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT IN "
                                  "('local_database_identity', 'local_database_covers') ORDER BY rowid")) {
      names.push_back(readText(row.at("name")));
    }
    return names;
  });
  EXPECT_EQ(tables, kCreationOrder);
  EXPECT_EQ(cell("PRAGMA user_version"), SqlValue(std::int64_t{34}));
  EXPECT_EQ(cell("PRAGMA foreign_keys"), SqlValue(std::int64_t{1}));
  EXPECT_EQ(testing::internal::GetCapturedStdout().find("error validating database schema"), std::string::npos);
  // Opening only prints a mismatch, while this call throws one, so it is the stricter check of the
  // two.
  EXPECT_NO_THROW(runTask(validateDatabaseSchema(database())));

  // Every opening switches foreign keys on again and keeps the data.
  run([](Session& s) { s.insert(forInsert(organization(1))); });
  closeDatabase();
  // SQLite keeps foreign_keys per connection and not in the file, so it must be set at each
  // opening or cascades and refusals would silently stop. user_version is stored in the file and
  // survives by itself.
  EXPECT_EQ(cell("PRAGMA foreign_keys"), SqlValue(std::int64_t{1}));
  EXPECT_EQ(cell("PRAGMA user_version"), SqlValue(std::int64_t{34}));
  EXPECT_EQ(count("organization"), 1);
}

TEST_F(StoreTest, TableObjectsAreKeptAndComparedByAliasAndDatabase) {
  AppDatabase& db = database();
  EXPECT_EQ(&db.machine(), &db.machine());
  EXPECT_EQ(db.allTables().size(), 41u);
  // "excluded" is SQLite's name for the row an upsert tried to insert. An alias changes the
  // qualifier in front of the columns but keeps the entity name, so the SQL can refer to both rows
  // of one table.
  auto excluded = db.machine().createAlias("excluded");
  EXPECT_EQ(excluded->aliasedName(), "excluded");
  EXPECT_EQ(excluded->entityName(), "machine");
  EXPECT_EQ(excluded->machineKey().qualifiedName(), "\"excluded\".\"machine_key\"");
  EXPECT_EQ(db.machine().machineKey().qualifiedName(), "\"machine\".\"machine_key\"");
  EXPECT_FALSE(*excluded == db.machine());
  // A separately built object for the same table and database is equal and has the same hash, so
  // either one finds the other in a hashed container.
  Machine second(db);
  EXPECT_TRUE(second == db.machine());
  EXPECT_EQ(second.hash(), db.machine().hash());
  EXPECT_EQ(db.machineEventOutbox().entityName(), "machine_event_outbox");
  std::vector<std::string> key;
  // The order of the key columns counts here, not just their names, since the vectors are compared
  // element by element.
  for (const Column* column : db.stem().primaryKey()) key.emplace_back(column->sqlName());
  EXPECT_EQ(key, (std::vector<std::string>{"machine_id", "object_key", "stem_number"}));
  // The map is keyed by the SQL name, and the column also knows its C++ field name: "top_ob" leads
  // to "topOb".
  EXPECT_EQ(db.log().columnsByName().at("top_ob")->fieldName(), "topOb");
}

TEST_F(StoreTest, ASchemaMismatchIsPrintedAndTheDatabaseStaysUsable) {
  // The file is created in full first and then damaged, so the store meets an existing file and
  // has no reason to create the tables itself.
  schema::createDatabaseFile(file());
  // One change takes something declared away and the other adds something undeclared, so the check
  // has to compare in both directions.
  rawExecute(file(), "ALTER TABLE landing DROP COLUMN outline; CREATE TABLE extra (x INTEGER);");
  testing::internal::CaptureStdout();
  // This first statement opens the file inside the capture. It must still answer, because a
  // mismatch found on opening is reported without stopping the store.
  EXPECT_EQ(count("landing"), 0);
  const std::string output = testing::internal::GetCapturedStdout();
  EXPECT_NE(output.find("error validating database schema: "), std::string::npos) << output;
  EXPECT_NE(output.find("column outline is missing"), std::string::npos) << output;
  EXPECT_NE(output.find("table extra is not declared"), std::string::npos) << output;
  EXPECT_THROW(runTask(validateDatabaseSchema(database())), schema::SchemaMismatchException);
}

TEST_F(StoreTest, ANewerFileKeepsItsVersion) {
  schema::createDatabaseFile(file());
  // 40 is above the 34 that a new file gets. Opening must neither refuse such a file nor write the
  // lower number back.
  rawExecute(file(), "PRAGMA user_version = 40;");
  EXPECT_EQ(count("machine"), 0);
  EXPECT_EQ(cell("PRAGMA user_version"), SqlValue(std::int64_t{40}));
}

TEST_F(StoreTest, DateTimesRoundTripAsText) {
  // The last two arguments are milliseconds and microseconds. 250 and 450 become ".250450", and
  // 250 and 7 in the next value become ".250007", so the microseconds need padding to three
  // digits.
  const DateTime utc = DateTime::utc(2025, 3, 1, 8, 15, 30, 250, 450);
  const DateTime local = DateTime::local(2025, 7, 1, 9, 15, 30, 250, 7);
  run([&](Session& s) {
    s.insert(forInsert(OrganizationCompanion::insert(
        {.id = 1, .createdAt = utc, .updatedAt = local, .businessName = "a", .businessId = "b"})));
  });
  EXPECT_EQ(cell("SELECT created_at FROM organization"), SqlValue(std::string("2025-03-01T08:15:30.250450Z")));
  const std::string storedLocal = readText(cell("SELECT updated_at FROM organization"));
  // Date, "T", time and six decimals take 26 characters and the space is the 27th, so index 27
  // holds the sign of the offset. The offset itself depends on the machine's time zone and is not
  // compared.
  EXPECT_EQ(storedLocal.substr(0, 27), "2025-07-01T09:15:30.250007 ");
  EXPECT_TRUE(storedLocal[27] == '+' || storedLocal[27] == '-') << storedLocal;

  auto row = run([](Session& s) { return Organization::map(s.select("SELECT * FROM organization")[0]); });
  EXPECT_EQ(row.createdAt, utc);
  // The stored form also decides the kind of value read back: "Z" gives a UTC value and an offset
  // gives a local one. Both kinds are checked apart from the instant.
  EXPECT_TRUE(row.createdAt.isUtc());
  EXPECT_EQ(row.updatedAt, local);
  EXPECT_FALSE(row.updatedAt.isUtc());
  EXPECT_FALSE(row.isDeleted) << "the column default";
  EXPECT_EQ(cell("SELECT is_deleted FROM organization"), SqlValue(std::int64_t{0}));

  // A text without offset and without "Z" is UTC; a stored 2 is true.
  run([](Session& s) {
    s.execute("UPDATE organization SET created_at = '2025-03-01T08:15:30.250', is_deleted = 2", {},
              {{"organization", UpdateKind::update}});
  });
  row = run([](Session& s) { return Organization::map(s.select("SELECT * FROM organization")[0]); });
  EXPECT_EQ(row.createdAt, DateTime::utc(2025, 3, 1, 8, 15, 30, 250));
  EXPECT_TRUE(row.isDeleted);
}

TEST_F(StoreTest, ALocalOffsetOfSecondsIsRefusedAndNothingIsWritten) {
  // Liberia kept an offset of -0:44:30 until 1972.
  {
    // The zone must be active both when the local time is made and when the insert works out its
    // offset, so the whole attempt stays inside this block.
    testing_support::ScopedTimeZone zone("Africa/Monrovia");
    if (!zone.available()) GTEST_SKIP() << "no time-zone data";
    // June 1970 lies before the change, so the offset still has 30 seconds left over beyond its
    // whole minutes.
    const DateTime local = DateTime::local(1970, 6, 1, 12);
    try {
      run([&](Session& s) {
        s.insert(forInsert(OrganizationCompanion::insert(
            {.id = 1, .createdAt = local, .updatedAt = local, .businessName = "a", .businessId = "b"})));
      });
      ADD_FAILURE() << "the offset was accepted";
    } catch (const std::invalid_argument& e) {
      // Searching backwards from position 0 can match only at the start, so this tests for a
      // prefix. The rest of the message is left open.
      EXPECT_EQ(std::string(e.what()).rfind("Cannot be mapped to SQL: Invalid UTC offset ", 0), 0u) << e.what();
    }
  }
  EXPECT_EQ(count("organization"), 0);
}

TEST_F(StoreTest, InvalidCompanionsWriteNothing) {
  auto member = OrganizationMemberCompanion{};
  // Only the id is set. Required columns such as createdAt and organizationId are absent, so
  // forInsert throws before any SQL runs.
  member.id = 1;
  EXPECT_THROW(run([member](Session& s) { s.insert(forInsert(member)); }), InvalidDataException);
  EXPECT_EQ(count("organization_member"), 0);
  // Leaving out the INTEGER key lets SQLite choose it.
  run([](Session& s) {
    s.insert(forInsert(HarvestObjectCompanion::insert({.objectUserId = "u", .contractNumber = "c", .objectName = "n"})));
  });
  // An INTEGER primary key is SQLite's rowid, and in an empty table the first value chosen is 1.
  EXPECT_EQ(cell("SELECT id FROM harvest_object"), SqlValue(std::int64_t{1}));
}

TEST_F(StoreTest, PresentNullWritesNullAndAbsentKeepsTheValue) {
  run([](Session& s) {
    s.insert(forInsert(organization(1)));
    // The fields of a default-built companion start absent, and assigning one makes it present.
    // That is how an update can tell "set to NULL" from "leave alone".
    OrganizationMemberCompanion member;
    member.id = 7;
    member.createdAt = DateTime::utc(2024, 1, 1);
    member.organizationId = 1;
    member.name = "Anna";
    member.model = "H8";
    s.insert(forInsert(member));
  });
  run([](Session& s) {
    OrganizationMemberCompanion change;
    change.name = std::nullopt;  // present, NULL
    change.roleName = "driver";  // model stays absent
    // The UPDATE names only the present fields, here the name and the role name, so the model "H8"
    // is never touched.
    s.update(forUpdate(change), "id = ?", sqlArgs(7));
  });
  auto row = run([](Session& s) { return OrganizationMember::map(s.select("SELECT * FROM organization_member")[0]); });
  EXPECT_EQ(row.name, std::nullopt);
  EXPECT_EQ(row.roleName, "driver");
  EXPECT_EQ(row.model, "H8");
}

TEST_F(StoreTest, UpsertsUpdateInPlaceAndConstraintErrorsReachTheCaller) {
  auto machine = [](std::int64_t id, std::string key, std::string model) {
    return MachineCompanion::insert(
        {.id = id, .machineKey = std::move(key), .machineBaseManufacturer = "Ponsse", .machineBaseModel = std::move(model)});
  };
  run([&](Session& s) {
    // The second upsert finds id 5 already stored and updates that row, which leaves one machine
    // with the model "Scorpion".
    s.upsert(forInsert(machine(5, "M-5", "Ergo")));
    s.upsert(forInsert(machine(5, "M-5", "Scorpion")));
  });
  EXPECT_EQ(count("machine"), 1);
  EXPECT_EQ(cell("SELECT machine_base_model FROM machine"), SqlValue(std::string("Scorpion")));
  try {
    // Id 6 is free, so the upsert tries to insert, but the key "M-5" belongs to machine 5. A clash
    // on a unique column other than the primary key is not resolved and must surface.
    run([&](Session& s) { s.upsert(forInsert(machine(6, "M-5", "Ergo"))); });
    ADD_FAILURE() << "a second machine with the same key was stored";
  } catch (const SqliteException& e) {
    EXPECT_NE(std::string(e.what()).find("UNIQUE constraint failed: machine.machine_key"), std::string::npos) << e.what();
  }
}

TEST_F(StoreTest, TypedRowsWriteWhatTheirColumnMapsWould) {
  // Rows of two column sets in one batch, a present NULL among them.
  std::vector<OrganizationMemberCompanion> members;
  // Ids 1 and 2 carry no model and ids 3 and 4 do, which gives the two column sets. Odd ids get a
  // name and even ids a present NULL, so each set contains both cases.
  for (std::int64_t id = 1; id <= 4; ++id) {
    OrganizationMemberCompanion member;
    member.id = id;
    member.createdAt = DateTime::local(2024, 1, 1, 8).addSeconds(id);
    member.organizationId = 1;
    member.name = id % 2 ? std::optional<std::string>("Anna " + std::to_string(id)) : std::nullopt;
    if (id > 2) member.model = "H8";
    members.push_back(member);
  }
  // The rows are checked as a batch before the transaction, so a bad one is found before any has
  // been written.
  ASSERT_NO_THROW(validateForInsert(members));
  run([&](Session& s) {
    // The members reference organization 1, so it has to be stored before them.
    s.insert(forInsert(organization(1)));
    s.upsertRows(members);
  });
  // Each row becomes one text in which strings are quoted and NULL is bare, so a difference in
  // type shows up as well as one in value.
  const auto stored = [this] {
    return run([](Session& s) {
      std::vector<std::string> rows;
      for (ResultRow row : s.select("SELECT id, created_at, name, model FROM organization_member ORDER BY id")) {
        std::string text;
        for (std::size_t i = 0; i < row.columnCount(); ++i) text += describe(row.at(i)) + " ";
        rows.push_back(text);
      }
      return rows;
    });
  };
  const auto typed = stored();
  // The same rows written through their column maps read back the same.
  run([&](Session& s) {
    // The table is emptied first. Otherwise the second path would only update rows the first had
    // written, and a column it forgot would go unnoticed.
    s.deleteWhere(OrganizationMember::tableSpec());
    s.upsertAll(forInsertAll(members));
  });
  EXPECT_EQ(stored(), typed);
  EXPECT_EQ(typed[0], "1 '" + DateTime::local(2024, 1, 1, 8, 0, 1).toSqlText() + "' 'Anna 1' NULL ");
  EXPECT_EQ(typed[1], "2 '" + DateTime::local(2024, 1, 1, 8, 0, 2).toSqlText() + "' NULL NULL ");

  // An upsert of stored rows updates what they carry and keeps the rest.
  for (auto& member : members) {
    member.name = "Berit";
    // The model is made absent, not NULL. Ids 3 and 4 therefore keep "H8" while 1 and 2 still have
    // none, which gives the count of 2 below.
    member.model = Value<std::optional<std::string>>::absent();
  }
  run([&](Session& s) { s.upsertRows(members); });
  EXPECT_EQ(cell("SELECT COUNT(*) FROM organization_member WHERE name = 'Berit' AND model = 'H8'"),
            SqlValue(std::int64_t{2}));

  // A row the table refuses is refused before anything is written, with the
  // text forInsert gives.
  OrganizationMemberCompanion missing;
  missing.id = 9;
  // The text stays empty if forInsert does not throw, and the check for a non-empty text further
  // down catches that.
  std::string viaMap;
  try {
    forInsert(missing);
  } catch (const InvalidDataException& e) {
    viaMap = e.what();
  }
  try {
    validateRecord(missing, true);
    ADD_FAILURE() << "expected a refusal";
  } catch (const InvalidDataException& e) {
    EXPECT_EQ(e.what(), viaMap);
    EXPECT_FALSE(viaMap.empty());
  }
  // With false the missing required columns are accepted, since an update may carry just a part of
  // the row.
  EXPECT_NO_THROW(validateRecord(missing, false));
}

TEST_F(StoreTest, TransactionsRollBackAsAWholeAndSavepointsOnTheirOwn) {
  // The first insert succeeds and the second fails on the same key. The count of 0 shows that the
  // good row is undone along with the bad one.
  EXPECT_THROW(transaction([](Session& s) {
                 s.insert(forInsert(organization(1)));
                 s.insert(forInsert(organization(1)));  // primary key
               }),
               SqliteException);
  EXPECT_EQ(count("organization"), 0);

  transaction([](Session& s) {
    s.insert(forInsert(organization(1)));
    try {
      // A nested transaction undoes organization 2 and lets the exception through. As it is caught
      // inside the outer function, the outer transaction goes on and commits organization 1.
      s.transaction([&] {
        s.insert(forInsert(organization(2)));
        throw std::runtime_error("inner step failed");
      });
    } catch (const std::runtime_error&) {
    }
    // The depth must be back at 1 after the inner failure, or the session would take the outer
    // level for a nested one.
    EXPECT_EQ(s.transactionDepth(), 1);
  });
  EXPECT_EQ(count("organization"), 1);
  EXPECT_EQ(cell("SELECT id FROM organization"), SqlValue(std::int64_t{1}));
}

TEST_F(StoreTest, StatementsRunInTheOrderTheyWereIssued) {
  AppDatabase& db = database();
  std::vector<QCoro::Task<std::int64_t>> counts;
  for (int i = 1; i <= 5; ++i) {
    // The task is dropped without waiting for it, and the insert still runs. Nothing is awaited
    // until all ten statements have been issued.
    db.run([i](Session& s) { s.insert(forInsert(organization(i))); });
    counts.push_back(db.run([](Session& s) {
      return readInteger(s.select("SELECT COUNT(*) FROM organization")[0].at(std::size_t{0}));
    }));
  }
  // Each count must see exactly the inserts issued before it: 1, 2, 3, 4 and 5. If the counts ran
  // after all the inserts, the first would already give 5.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(runTask(std::move(counts[static_cast<std::size_t>(i)])), i + 1);
}

TEST_F(StoreTest, DeletingAHarvestObjectRemovesEverythingBelowIt) {
  transaction([](Session& s) { local_db_testing::seedMirror(s); });
  // Only the harvest object's own row is deleted here; the tables below are emptied by cascading
  // references, some of them over several levels.
  run([](Session& s) { s.deleteWhere(HarvestObjectTable::tableSpec(), "id = ?", sqlArgs(1)); });
  for (const char* table : {"harvest_sub_object", "harvest_object_session", "object_definition", "sub_object", "stem",
                            "log", "stem_coordinates", "harvest_object_unique_printer_mark", "control_measurement"}) {
    EXPECT_EQ(count(table), 0) << table;
  }
  // Machines and product definitions do not hang on a harvest object, so they must survive its
  // removal.
  EXPECT_EQ(count("machine"), 1);
  EXPECT_EQ(count("classified_product_definition"), 1);
}

TEST_F(StoreTest, DeletingASubObjectCascadesOrSetsNull) {
  transaction([](Session& s) { local_db_testing::seedMirror(s); });
  run([](Session& s) { s.deleteWhere(HarvestSubObject::tableSpec(), "id = ?", sqlArgs(10)); });
  // The session keeps its row and loses only the link, because it still belongs to the harvest
  // object.
  EXPECT_TRUE(isNull(cell("SELECT harvest_sub_object_id FROM harvest_object_session")));
  // The mark tied to the sub-object goes with it, while the one tied to the harvest object stays.
  EXPECT_EQ(cell("SELECT id FROM harvest_object_unique_printer_mark"), SqlValue(std::string("mark-object")));
  EXPECT_EQ(count("control_measurement"), 0) << "named the sub-object";
  EXPECT_EQ(count("sub_object"), 0);
  EXPECT_EQ(cell("SELECT stem_number FROM stem"), SqlValue(std::int64_t{2})) << "the stem without sub-object stays";
  EXPECT_EQ(count("object_definition"), 1);
}

TEST_F(StoreTest, RestrictingReferencesRefuseTheDelete) {
  transaction([](Session& s) { local_db_testing::seedMirror(s); });
  // A deleted printer mark leaves its control measurement with no link.
  run([](Session& s) { s.deleteWhere(HarvestObjectUniquePrinterMark::tableSpec(), "id = ?", sqlArgs("mark-sub")); });
  // The measurement survives the loss of its mark, unlike the loss of its sub-object, which
  // removes it.
  EXPECT_TRUE(isNull(cell("SELECT harvest_object_unique_printer_mark_id FROM control_measurement")));
  // Criteria and policies that a measurement names cannot go, not even
  // inside a clearing transaction, which rolls back as a whole.
  EXPECT_THROW(transaction([](Session& s) {
                 s.deleteWhere(ControlMeasurementDeviationPolicy::tableSpec());
               }),
               SqliteException);
  EXPECT_THROW(run([](Session& s) { s.deleteWhere(LogMatchCriteria::tableSpec()); }), SqliteException);
  EXPECT_EQ(count("log_match_criteria"), 1);
  EXPECT_EQ(count("control_measurement_deviation_policy"), 1);
  // The order matters: once the measurements are gone nothing names the criteria and policies, and
  // the same deletes that failed above succeed.
  run([](Session& s) {
    s.deleteWhere(ControlMeasurement::tableSpec());
    s.deleteWhere(LogMatchCriteria::tableSpec());
    s.deleteWhere(ControlMeasurementDeviationPolicy::tableSpec());
  });
  EXPECT_EQ(count("log_match_criteria"), 0);
}

TEST_F(StoreTest, OrganizationsUsersAndSettingsFollowTheirReferences) {
  run([](Session& s) {
    // The seed supplies user "u1", which the member, the context and the login session below all
    // reference, so it has to come first.
    local_db_testing::seedMirror(s);
    s.insert(forInsert(organization(1)));
    OrganizationMemberCompanion member;
    member.id = 7;
    member.createdAt = DateTime::utc(2024, 1, 1);
    member.organizationId = 1;
    member.systemUserId = "u1";
    s.insert(forInsert(member));
    s.execute("INSERT INTO organization_context VALUES ('u1', '2024-01-01T00:00:00.000Z', 1)", {});
    s.insert(forInsert(AuthSessionCompanion::insert(
        {.createdAt = local_db_testing::kSeedTime.toLocal(), .updatedAt = local_db_testing::kSeedTime.toLocal(), .systemUserId = "u1", .session = "{}"})));
  });
  // No action on delete: members hold their organization and user.
  EXPECT_THROW(run([](Session& s) { s.deleteWhere(Organization::tableSpec()); }), SqliteException);
  EXPECT_THROW(run([](Session& s) { s.deleteWhere(SystemUserTable::tableSpec()); }), SqliteException);
  run([](Session& s) {
    // Members go before their organization, since they block its delete. The context does not
    // block it: its selection is set to NULL.
    s.deleteWhere(OrganizationMember::tableSpec());
    s.deleteWhere(Organization::tableSpec());
  });
  EXPECT_TRUE(isNull(cell("SELECT selected_organization_id FROM organization_context")));
  // With the member gone nothing holds the user back, and the delete takes along the login
  // session, the context and the harvest session.
  run([](Session& s) { s.deleteWhere(SystemUserTable::tableSpec()); });
  EXPECT_EQ(count("auth_session"), 0);
  EXPECT_EQ(count("organization_context"), 0);
  EXPECT_EQ(count("harvest_object_session"), 0);
}

TEST_F(StoreTest, LandingsAndLoadsFollowTheirReferences) {
  run([](Session& s) {
    // No organization 1 or harvest object 2 is stored in this test, and the inserts still succeed.
    // Landings and loads keep these ids as plain values, without an enforced reference.
    s.insert(forInsert(LandingCompanion::insert({.id = "L", .organizationId = 1, .harvestObjectId = 2, .latitude = 60,
                                                 .longitude = 15, .createdAt = DateTime::utc(2024, 1, 1)})));
    s.insert(forInsert(ForwarderLoadCompanion::insert({.id = "F", .organizationId = 1, .harvestObjectId = 2,
                                                       .assortmentKeys = "[]", .startedAt = DateTime::utc(2024, 1, 1)})));
    // The load is stored without a landing and gets one through an update that carries just this
    // field.
    ForwarderLoadCompanion unload;
    unload.landingId = "L";
    s.update(forUpdate(unload), "id = ?", sqlArgs("F"));
    s.insert(forInsert(ForwarderLoadDropCompanion::insert(
        {.forwarderLoadId = "F", .assortmentKey = "A", .landingId = "L", .droppedAt = DateTime::utc(2024, 1, 1)})));
    s.insert(forInsert(ForwarderLoadLogCompanion::insert(
        {.machineId = 5, .objectKey = 7, .stemNumber = 1, .logKey = 1, .forwarderLoadId = "F"})));
    s.insert(forInsert(ForwarderLoadTrackCompanion::insert({.forwarderLoadId = "F", .points = "[[60,15]]"})));
  });
  EXPECT_THROW(run([](Session& s) {
                 s.insert(forInsert(ForwarderLoadLogCompanion::insert(
                     {.machineId = 5, .objectKey = 7, .stemNumber = 1, .logKey = 1, .forwarderLoadId = "F"})));
               }),
               SqliteException)
      << "a log is claimed once, whatever the load";
  // A landing takes its drops along, but the load itself remains and only loses its link.
  run([](Session& s) { s.deleteWhere(LandingTable::tableSpec()); });
  EXPECT_EQ(count("forwarder_load_drop"), 0);
  EXPECT_TRUE(isNull(cell("SELECT landing_id FROM forwarder_load")));
  // Claimed logs and the track belong to the load and go with it, so the logs can then be claimed
  // again.
  run([](Session& s) { s.deleteWhere(ForwarderLoadTable::tableSpec()); });
  EXPECT_EQ(count("forwarder_load_log"), 0);
  EXPECT_EQ(count("forwarder_load_track"), 0);
}
