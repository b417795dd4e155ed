/*
 * Checks that the shared records behave as plain values: equal when built apart, usable as keys in
 * unordered containers, and printed in a fixed text form. The expected texts run through TextForm
 * and the nested toString members, so a change to a field's name or order shows up here. The last
 * test covers EnumOption's JSON reading, writing and hash.
 */
#include <string>
#include <unordered_map>
#include <unordered_set>

#include <gtest/gtest.h>

#include "shared_kernel/application.h"
#include "shared_kernel/geo.h"
#include "shared_kernel/harvest_object.h"
#include "shared_kernel/hpr.h"
#include "shared_kernel/marking.h"

using namespace shared_kernel;

namespace {
// Takes the numbers from the innermost key outwards: makeLogId(3, 17, 2, 900) is log 3 of stem 17
// in object 2 of machine 900.
LogId makeLogId(std::int64_t log, std::int64_t stem, std::int64_t object, std::int64_t machine) {
  return LogId{log, StemId{stem, ObjectDefinitionId{MachineId{machine}, object}}};
}
}  // namespace

TEST(Records, NestedIdentifiersBuiltApartAreEqualAndHashAlike) {
  LogId a = makeLogId(3, 17, 2, 900);
  LogId b = makeLogId(3, 17, 2, 900);
  EXPECT_EQ(a, b);
  EXPECT_EQ(std::hash<LogId>()(a), std::hash<LogId>()(b));
  // Only the machine differs, at the far end of the chain, and that is enough to make the logs
  // different.
  EXPECT_NE(a, makeLogId(3, 17, 2, 901));

  std::unordered_map<LogId, int> counts;
  counts[a] += 1;
  counts[b] += 1;
  counts[makeLogId(3, 17, 3, 900)] += 1;
  // a and b fall on one entry, counted twice; object 3 opens the second.
  EXPECT_EQ(counts.size(), 2u);
  EXPECT_EQ(counts[a], 2);
}

// The number is 7 each time, so only the type tag that seeds hashRecord can separate the hashes.
TEST(Records, IdentifiersOfDifferentTypesDoNotShareHashes) {
  std::unordered_set<std::size_t> hashes{std::hash<HarvestObjectId>()(HarvestObjectId{7}),
                                          std::hash<HarvestSubObjectId>()(HarvestSubObjectId{7}),
                                          std::hash<MachineId>()(MachineId{7})};
  EXPECT_EQ(hashes.size(), 3u);
}

TEST(Records, TextForms) {
  EXPECT_EQ(HarvestObjectId{42}.toString(), "HarvestObjectId(id: 42)");
  EXPECT_EQ(makeLogId(1, 2, 3, 4).toString(),
            "LogId(logKey: 1, stemId: StemId(stemNumber: 2, objectDefinitionId: "
            "ObjectDefinitionId(machineId: MachineId(id: 4), objectKey: 3)))");
  HarvestObjectSession session{HarvestObjectId{5}, std::nullopt, DateTime::utc(2025, 3, 1, 8), std::nullopt};
  EXPECT_EQ(session.toString(),
            "HarvestObjectSession(harvestObjectId: HarvestObjectId(id: 5), harvestSubObjectId: null, "
            "sessionStartAt: 2025-03-01 08:00:00.000Z, sessionEndAt: null)");
  EXPECT_EQ((EnumOption{"a", "Alpha"}).toString(), "EnumOption(value: a, label: Alpha)");
  // The whole numbers 12 and 90 are stored as doubles and therefore print as "12.0" and "90.0".
  Position p{59.5, 17.25, 12, 0.5, 90, DateTime::utc(2025, 3, 1), 1.1};
  EXPECT_EQ(p.toString(),
            "Position(latitude: 59.5, longitude: 17.25, altitude: 12.0, speed: 0.5, course: 90.0, "
            "timeStampInUtc: 2025-03-01 00:00:00.000Z, hdop: 1.1)");
}

TEST(Records, EqualityCoversEveryField) {
  HarvestObject a{HarvestObjectId{1}, "u", "Name", "C-1"};
  HarvestObject b = a;
  b.objectName = "Other";
  EXPECT_NE(a, b);

  Marking m{MarkingId{"uuid"}, HarvestObjectId{1}, std::nullopt, "row1", "row2", LatLng{1, 2},
            DateTime::utc(2025, 1, 1), std::nullopt};
  Marking withSub = m;
  withSub.harvestSubObjectId = HarvestSubObjectId{9};
  EXPECT_NE(m, withSub);
  // Hashes a marking once without and once with a sub-object, taking both branches of hashOf for
  // optionals.
  EXPECT_NO_THROW((void)std::hash<Marking>()(m));
  EXPECT_NO_THROW((void)std::hash<Marking>()(withSub));

  // The defaulted equality compares the doubles with ==, so one NaN coordinate makes the whole
  // marking unequal even to itself. Such a marking could be put in an unordered set but not found
  // again.
  Marking nanLocation = m;
  nanLocation.location.latitude = std::nan("");
  EXPECT_NE(nanLocation, nanLocation);

  // Two absent diameters count as equal, so logs without measurements still match.
  Log noDiameters{makeLogId(1, 1, 1, 1), std::nullopt, std::nullopt, std::nullopt, 450, 3};
  EXPECT_EQ(noDiameters, (Log{makeLogId(1, 1, 1, 1), std::nullopt, std::nullopt, std::nullopt, 450, 3}));

  Position p{59.5, 17.25, 12, 0.5, 90, DateTime::utc(2025, 3, 1), 1.1};
  Position q = p;
  q.hdop = 1.2;
  EXPECT_NE(p, q);

  ApplicationSetting s{ApplicationSettingId{"s"}, DateTime::utc(2025, 1, 1), ApplicationSettingMetadataId{1},
                       ApplicationReleaseId{1}, "5"};
  ApplicationSetting t = s;
  t.applicationVersionId = ApplicationReleaseId{2};
  EXPECT_NE(s, t);

  // The same instant held as UTC and as local time are different values.
  HarvestObjectSession utc{HarvestObjectId{1}, std::nullopt, DateTime::utc(2025, 1, 1), std::nullopt};
  HarvestObjectSession local = utc;
  local.sessionStartAt = utc.sessionStartAt.toLocal();
  EXPECT_NE(utc, local);
}

TEST(Records, EnumOptionJson) {
  // The extra key is dropped without an error.
  EXPECT_EQ(EnumOption::fromJson(nlohmann::json::parse(R"({"value":"v","label":"L","extra":1})")),
            (EnumOption{"v", "L"}));
  // A number as label fails the type check, while the missing label below already fails in at();
  // the shared base exception covers both.
  EXPECT_THROW(EnumOption::fromJson(nlohmann::json::parse(R"({"value":"v","label":3})")), nlohmann::json::exception);
  EXPECT_THROW(EnumOption::fromJson(nlohmann::json::parse(R"({"value":"v"})")), nlohmann::json::exception);
  EXPECT_EQ(EnumOption({"v", "L"}).toJson().dump(), R"({"value":"v","label":"L"})");
  // The expected hash is a plain XOR of the two text hashes, with no type tag as in hashRecord.
  // XOR ignores order, so under this formula swapped texts hash alike and equality has to tell
  // them apart.
  EXPECT_EQ(std::hash<EnumOption>()(EnumOption{"a", "b"}), std::hash<std::string>()("a") ^ std::hash<std::string>()("b"));
}
