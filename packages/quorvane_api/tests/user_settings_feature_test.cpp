// User settings: catalog, values, upload; and setting proposals.
#include <clocale>
#include <cstdlib>
#include <optional>
#include <set>

#include <QProcess>
#include <QSignalSpy>

#include "feature_fixture.h"
#include "quorvane_api/features/user_settings/user_settings_feature.h"
#include "remote_db/backend_errors.h"
#include "testing/temp_dir.h"

using namespace quorvane_api;
using quorvane_api_test::FeatureTest;
using quorvane_api_test::Json;
using shared_kernel::ApplicationSettingMetadata;

namespace {

// Covers user settings from text to backend: how texts are parsed and checked against bounds, how
// a catalog and its values are stored locally and pushed, and how proposals are synced, accepted
// and declined. The helpers build settings and a sample catalog without a database. The number
// checks share one table of cases, which is run again under a locale with a decimal comma. The
// fixtures then fill the fake backend's tables, bring the feature up through start(), and compare
// local rows, published signals and backend rows after each call.
SettingWithValue settingOf(std::string type, std::string min = "", std::string max = "", std::string options = "") {
  SettingWithValue setting;
  setting.metadata.path = "test/setting";
  setting.metadata.type = std::move(type);
  setting.metadata.minValue = std::move(min);
  setting.metadata.maxValue = std::move(max);
  setting.metadata.enumOptions = std::move(options);
  return setting;
}

SettingDefinition definition(std::string path, std::string label, SettingType type, std::string defaultValue,
                             std::string min, std::string max) {
  SettingDefinition d;
  d.path = std::move(path);
  d.label = std::move(label);
  d.type = type;
  d.defaultValue = std::move(defaultValue);
  d.minValue = std::move(min);
  d.maxValue = std::move(max);
  return d;
}

// The printer's catalog: seven style integers, two switches, two arm settings.
std::vector<SettingDefinition> printerCatalog() {
  // The order counts: the tests expect ids 1 to 11 in this order, and relabel catalog[10],
  // move_head_count, expecting it to keep id 11. A new entry changes those numbers too.
  std::vector<SettingDefinition> catalog;
  for (const char* name : {"font", "bold_level", "space_width", "print_speed", "tilt_head", "column_width",
                           "pixel_width"}) {
    catalog.push_back(definition(std::string("printer/style/") + name, std::string("Stil ") + name,
                                 SettingType::integer, "", "0", "255"));
  }
  catalog.push_back(definition("printer/print/auto_increment_id", "Räkna upp ID", SettingType::boolean, "false", "", ""));
  catalog.push_back(definition("printer/sensor/pressure_active", "Trycksensor", SettingType::boolean, "false", "", ""));
  catalog.push_back(definition("printer/arm/move_head_step_ms", "Steg", SettingType::integer, "1000", "500", "4000"));
  catalog.push_back(definition("printer/arm/move_head_count", "Antal", SettingType::integer, "3", "1", "10"));
  return catalog;
}

// Puts the C library in a locale that writes decimals with a comma, as the
// application object does on start from LANG=sv_SE.UTF-8, and puts the old
// locale back at the end. When no such locale is installed, a Swedish-style
// numeric locale is built from the C library's locale sources into a
// temporary folder.
class CommaLocale {
 public:
  // With nullptr setlocale only reports the current locale. The text it returns may be overwritten
  // by later calls, so it is copied before the locale is changed.
  CommaLocale() : _previous(std::setlocale(LC_ALL, nullptr)) {
    // A name counts only if it can be set and really gives a comma. On a match _built stays empty,
    // which tells restore() to leave LOCPATH alone.
    for (const char* name : {"sv_SE.UTF-8", "sv_SE.utf8", "de_DE.UTF-8", "de_DE.utf8"}) {
      if (std::setlocale(LC_ALL, name) && hasComma()) return;
    }
    _built.emplace();
    const auto source = _built->write("comma.src",
                                      "LC_CTYPE\ncopy \"POSIX\"\nEND LC_CTYPE\n"
                                      "LC_NUMERIC\ndecimal_point \",\"\nthousands_sep \".\"\ngrouping 3;3\n"
                                      "END LC_NUMERIC\n");
    QProcess localedef;
    localedef.start("localedef", {"-c", "-i", QString::fromStdString(source.string()), "-f", "ANSI_X3.4-1968",
                                  QString::fromStdString((_built->path() / "sv_SE").string())});
    // The outcome is judged by setlocale and hasComma() below, so a missing or failing localedef
    // ends in restore() and a skipped test.
    localedef.waitForFinished(60000);
    // Must be set before "sv_SE" is tried, since the C library looks for the built locale there.
    // _built keeps the folder in place as long as this object lives.
    setenv("LOCPATH", _built->path().c_str(), 1);
    if (!std::setlocale(LC_ALL, "sv_SE") || !hasComma()) restore();
  }
  ~CommaLocale() { restore(); }
  // A copy would put the old locale back when it ends, while the original may still need the comma
  // locale.
  CommaLocale(const CommaLocale&) = delete;
  CommaLocale& operator=(const CommaLocale&) = delete;

  // Reads the locale in force at the moment of the call, so the test can use it after construction
  // to learn whether the set-up worked.
  static bool hasComma() { return std::string_view(std::localeconv()->decimal_point) == ","; }

 private:
  // Can run twice, after a failed set-up and again in the destructor. The second run sets the same
  // locale and unsets a variable that is already gone.
  void restore() {
    std::setlocale(LC_ALL, _previous.c_str());
    if (_built) unsetenv("LOCPATH");
  }

  std::string _previous;
  std::optional<testing_support::TempDir> _built;
};

// Every text in `cases` reads as the integer / decimal given, or as none.
struct NumberCase {
  std::string text;
  std::optional<std::int64_t> integer;
  std::optional<double> decimal;
};

const std::vector<NumberCase>& numberCases() {
  // The two readings are independent: 1.5 is a decimal but no integer, and 9223372036854775808 is
  // one above the largest 64-bit integer, so only the decimal exists. Forms that strtod would
  // take, such as nan, inf, 1e3, 0x10 or a leading space, are refused, and so are double signs and
  // a lone sign or point.
  static const std::vector<NumberCase> cases = {
      {"5", 5, 5.0},
      {"+5", 5, 5.0},
      {"-5", -5, -5.0},
      {"007", 7, 7.0},
      {"1.5", std::nullopt, 1.5},
      {"-0.25", std::nullopt, -0.25},
      {"+10.5", std::nullopt, 10.5},
      {"9223372036854775808", std::nullopt, 9223372036854775808.0},
      {"+-5", std::nullopt, std::nullopt},
      {"-+5", std::nullopt, std::nullopt},
      {"--5", std::nullopt, std::nullopt},
      {"nan", std::nullopt, std::nullopt},
      {"-nan", std::nullopt, std::nullopt},
      {"inf", std::nullopt, std::nullopt},
      {"+Infinity", std::nullopt, std::nullopt},
      {"1e3", std::nullopt, std::nullopt},
      {"0x10", std::nullopt, std::nullopt},
      {"1,5", std::nullopt, std::nullopt},
      {"1.2.3", std::nullopt, std::nullopt},
      {" 5", std::nullopt, std::nullopt},
      {"5 ", std::nullopt, std::nullopt},
      {"", std::nullopt, std::nullopt},
      {"+", std::nullopt, std::nullopt},
      {".", std::nullopt, std::nullopt},
  };
  return cases;
}

void expectNumbersRead(const char* where) {
  for (const auto& c : numberCases()) {
    EXPECT_EQ(parseInteger(c.text), c.integer) << where << " \"" << c.text << "\"";
    EXPECT_EQ(parseDecimal(c.text), c.decimal) << where << " \"" << c.text << "\"";
  }
  // Both bounds are inclusive. The bounds are texts too, and must be read without regard to the
  // locale: a parser that stops at the point under a comma locale would turn 0.5 into 0 and 10.5
  // into 10, and then let 0.4 and 10.6 pass.
  const auto bounded = settingOf("double", "0.5", "10.5");
  for (const auto& [value, valid] : std::vector<std::pair<std::string, bool>>{
           {"0.5", true}, {"1.5", true}, {"10.5", true}, {"0.4", false}, {"10.6", false}, {"1,5", false},
           {"nan", false}, {"+-1", false}}) {
    EXPECT_EQ(bounded.isValueValid(value), valid) << where << " [0.5, 10.5] " << value;
  }
}

}  // namespace

TEST(SettingNumbersTest, OnlyPlainDecimalTextsAreNumbers) { expectNumbersRead("C locale"); }

TEST(SettingNumbersTest, DecimalsReadTheSameUnderACommaLocale) {
  // Has to live until the checks are done, because its destructor puts the old locale back.
  CommaLocale swedish;
  if (!CommaLocale::hasComma()) GTEST_SKIP() << "no locale with a decimal comma could be set up";
  expectNumbersRead("comma locale");
}

TEST(SettingWithValueTest, ValueCheck) {
  struct Case {
    SettingWithValue setting;
    std::string value;
    bool valid;
  };
  const auto int1to10 = settingOf("int", "1", "10");
  const auto boolean = settingOf("bool");
  const auto enumerated = settingOf("enum", "", "", R"([{"value":"a","label":"A"}])");
  // An empty value passes even with bounds 1 to 10. A bound that is no number is ignored, so "x"
  // lets -5 through. Type names ignore case ("INT" still refuses 11), as do the switch texts, but
  // enum values do not. An enum compares the option's value and not its label, and options that
  // are empty or unreadable admit nothing. An unknown type such as color admits any text tried
  // here.
  const std::vector<Case> cases = {
      {int1to10, "1", true},        {int1to10, "10", true},       {int1to10, "0", false},
      {int1to10, "11", false},      {int1to10, "3.5", false},     {int1to10, "abc", false},
      {int1to10, "", true},         {settingOf("int"), "-99999", true},
      {settingOf("int", "x", "10"), "-5", true},                  {settingOf("INT", "", "10"), "11", false},
      {boolean, "TRUE", true},      {boolean, "False", true},     {boolean, "yes", false},
      {settingOf("double", "0.5", "1.5"), "1.25", true},          {settingOf("double", "0.5", "1.5"), "2", false},
      {enumerated, "a", true},      {enumerated, "A", false},     {settingOf("enum", "", "", "[]"), "a", false},
      {settingOf("enum", "", "", "not json"), "a", false},        {settingOf("color"), "anything", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.setting.isValueValid(c.value), c.valid)
        << c.setting.metadata.type << " [" << c.setting.metadata.minValue << ", " << c.setting.metadata.maxValue
        << "] " << c.value;
  }
}

// Gives the backend the application, its release 1 and metadata for three of the eleven catalog
// paths. The other eight, printer/style/font among them, are unknown to it, which the push test
// relies on.
class UserSettingsFeatureTest : public FeatureTest {
 protected:
  void SetUp() override {
    fake.table("application").push_back(Json{{"id", 7}, {"name", "brannoc"}});
    fake.table("application_release").push_back(Json{{"id", 70}, {"application_id", 7}, {"version", 1}});
    // These ids differ from the local ones, where move_head_step_ms is 10 and not 702. A push
    // therefore has to find the backend's id through the path.
    for (const auto& [id, path] : std::vector<std::pair<int, std::string>>{
             {701, "printer/arm/move_head_count"}, {702, "printer/arm/move_head_step_ms"},
             {703, "printer/print/auto_increment_id"}}) {
      fake.table("application_setting_metadata")
          .push_back(Json{{"id", id}, {"application_id", 7}, {"path", path}, {"type", "int"}, {"name", path},
                          {"default_value", ""}, {"scope", "machine"}, {"description", nullptr},
                          {"min_value", nullptr}, {"max_value", nullptr}, {"unit", nullptr}});
    }
  }

  // The order matters: declareCatalog() throws StateError when neither a sign-in nor
  // initializeForApplication() came before it. Tests choose the user before they call this.
  void start() {
    run(settings.initializeForApplication());
    run(settings.declareCatalog(printerCatalog()));
  }

  // Gives false, without throwing, for a value outside its bounds and for a path that is not among
  // the current settings, as after a sign-out and reload.
  bool set(const std::string& path, const std::string& value) { return run(settings.updateSettingByPath(path, value)); }

  // Counts the unsent values of all users; the push test filters by system_user_id instead.
  std::int64_t pending() { return count("SELECT COUNT(*) FROM application_setting WHERE synced_at IS NULL"); }

  UserSettingsFeature settings{local, remote, currentUser, clock, logs.logger()};
};

TEST_F(UserSettingsFeatureTest, TheCatalogIsWrittenOnceAndAChangedLabelRewritesInPlace) {
  EXPECT_THROW(run(settings.declareCatalog(printerCatalog())), remote_db::StateError);
  signIn();
  EXPECT_TRUE(run(settings.reloadIfUserChanged()));
  EXPECT_TRUE(run(settings.reloadIfUserChanged())) << "before initializeForApplication every call reloads";
  run(settings.initializeForApplication());
  EXPECT_FALSE(run(settings.reloadIfUserChanged()));
  auto catalog = printerCatalog();
  // The result is the number of definitions written: 11 at first, 0 for the same catalog again, 1
  // after one label has changed.
  EXPECT_EQ(run(settings.declareCatalog(catalog)), 11);
  ASSERT_EQ(settings.currentSettings().size(), 11u);
  std::set<std::int64_t> ids;
  for (const auto& setting : settings.currentSettings()) ids.insert(setting.metadata.id.id);
  EXPECT_EQ(ids, (std::set<std::int64_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
  EXPECT_EQ(settings.getSettingByPath("printer/arm/move_head_count")->metadata.scope, "machine");
  EXPECT_EQ(settings.getSettingByPath("printer/print/auto_increment_id")->metadata.type, "bool");

  EXPECT_EQ(run(settings.declareCatalog(catalog)), 0);
  catalog[10].label = "Antal rörelser";
  EXPECT_EQ(run(settings.declareCatalog(catalog)), 1);
  const auto changed = settings.getSettingByPath("printer/arm/move_head_count");
  // The id has to survive the new label, because recorded values refer to their definition by id.
  EXPECT_EQ(changed->metadata.id.id, 11);
  EXPECT_EQ(changed->metadata.name, "Antal rörelser");
}

TEST_F(UserSettingsFeatureTest, ValuesAreCheckedRecordedAndPublished) {
  signIn();
  start();
  // Created after start(), so signals from declaring the catalog are not counted.
  QSignalSpy published(&settings, &UserSettingsFeature::settingsChanged);
  // The bounds are 1 to 10. Neither this refusal nor the unknown path publishes or records
  // anything, so a single pending row remains after the accepted 4.
  EXPECT_FALSE(set("printer/arm/move_head_count", "11"));
  EXPECT_FALSE(set("no/such/path", "1"));
  EXPECT_EQ(published.count(), 0);
  EXPECT_TRUE(set("printer/arm/move_head_count", "4"));
  EXPECT_EQ(published.count(), 1);
  EXPECT_EQ(settings.getSettingByPath("printer/arm/move_head_count")->value, "4");
  EXPECT_EQ(pending(), 1);

  // The answer tells whether the user differs from the one at the last load: false for the same
  // user, true once after the sign-out, which empties the list, then false again.
  EXPECT_FALSE(run(settings.reloadIfUserChanged()));
  run(client.signOut());
  EXPECT_TRUE(run(settings.reloadIfUserChanged()));
  EXPECT_TRUE(settings.currentSettings().empty());
  EXPECT_FALSE(run(settings.reloadIfUserChanged()));
  EXPECT_FALSE(set("printer/arm/move_head_count", "5"));
}

TEST_F(UserSettingsFeatureTest, APushSendsOnlyTheUsersKnownValuesAndCountsHeldIdsAsSent) {
  addLocalUser("other");
  // Records a value under another user first. storedId is cleared afterwards so that the sign-in
  // decides who the current user is.
  currentUser.storedId = "other";
  start();
  ASSERT_TRUE(set("printer/arm/move_head_count", "2"));  // another user's value
  currentUser.storedId.reset();

  signIn();
  // start() ran for the other user, so the settings in memory are loaded again for u1 before
  // values are set.
  run(settings.refresh());
  ASSERT_TRUE(set("printer/arm/move_head_count", "4"));
  ASSERT_TRUE(set("printer/arm/move_head_step_ms", "1500"));
  ASSERT_TRUE(set("printer/print/auto_increment_id", "true"));
  ASSERT_TRUE(set("printer/style/font", "2"));  // the backend does not know this path

  // The backend already holds the first value (an earlier push whose local
  // mark failed).
  const std::string heldId = run(local.database().run([](local_db::Session& s) {
    // The ids are texts, so rowid gives the order of recording; the first row of u1 is the head
    // count 4.
    return local_db::readText(s.select("SELECT id FROM application_setting WHERE system_user_id = 'u1' "
                                       "ORDER BY rowid LIMIT 1")[0].at(std::size_t{0}));
  }));
  fake.table("application_setting").push_back(Json{{"id", heldId}, {"value", "4"}});

  // Three of the four values of u1 count as sent: the held one, although it is not written again,
  // plus 1500 and true. The font value has no metadata in the backend. So the table ends with
  // three rows, of which two are new.
  EXPECT_EQ(run(settings.pushUnsyncedSettings()), 3);
  const auto& stored = fake.table("application_setting");
  ASSERT_EQ(stored.size(), 3u);
  // The held row was put there with two fields only. Writing it again would have added the others,
  // so equality shows that it was left alone.
  EXPECT_EQ(stored[0], (Json{{"id", heldId}, {"value", "4"}})) << "a held value stays as it is";
  EXPECT_EQ(stored[1]["application_setting_metadata_id"], 702);
  EXPECT_EQ(stored[1]["application_version_id"], 70);
  EXPECT_EQ(stored[1]["system_user_id"], "u1");
  EXPECT_EQ(stored[1]["value"], "1500");
  EXPECT_EQ(stored[2]["application_setting_metadata_id"], 703);
  EXPECT_EQ(count("SELECT COUNT(*) FROM application_setting WHERE synced_at IS NULL AND system_user_id = 'u1'"), 1)
      << "the unknown path stays pending";
  EXPECT_EQ(count("SELECT COUNT(*) FROM application_setting WHERE synced_at IS NULL AND system_user_id = 'other'"),
            1)
      << "another user's value is not sent under this user";
  // The font value is still pending, but a repeated push neither counts it nor fails on it.
  EXPECT_EQ(run(settings.pushUnsyncedSettings()), 0);
}

TEST_F(UserSettingsFeatureTest, WithoutRelease1ThePushUsesTheNewestRelease) {
  // Replaces release 70, version 1, with versions 3 and 5. The push takes the higher version, id
  // 75; in the push test above, where version 1 exists, it sends 70.
  fake.table("application_release") = {Json{{"id", 73}, {"application_id", 7}, {"version", 3}},
                                       Json{{"id", 75}, {"application_id", 7}, {"version", 5}}};
  signIn();
  start();
  ASSERT_TRUE(set("printer/arm/move_head_count", "4"));
  EXPECT_EQ(run(settings.pushUnsyncedSettings()), 1);
  EXPECT_EQ(fake.table("application_setting")[0]["application_version_id"], 75);
}

class SettingProposalsTest : public UserSettingsFeatureTest {
 protected:
  // Adds a pending proposal for u1. The minute is added to 10 to form created_at, so 4 gives
  // 07:14:00; values from 0 to 49 keep the time valid.
  void propose(const std::string& id, const std::string& path, const std::string& value,
               std::optional<std::string> batch, int minute) {
    Json row = {{"id", id},
                {"target_system_user_id", "u1"},
                {"application_setting_metadata_id", path == "printer/arm/move_head_count"    ? 701
                                                    : path == "printer/arm/move_head_step_ms" ? 702
                                                                                              : 799},
                {"proposed_value", value},
                {"proposed_by_system_user_id", "support"},
                {"status", "pending"},
                {"created_at", "2025-03-01T07:" + std::to_string(10 + minute) + ":00Z"},
                {"resolved_at", nullptr},
                {"batch_id", batch ? Json(*batch) : Json()}};
    fake.table("application_setting_proposal").push_back(row);
    // Other paths all share the metadata id 799, and their row is added here on each call, so a
    // second such call in one test would put that id in twice.
    if (!path.starts_with("printer/arm/")) {
      fake.table("application_setting_metadata")
          .push_back(Json{{"id", 799}, {"application_id", 7}, {"path", path}, {"type", "int"}, {"name", path},
                          {"default_value", ""}});
    }
  }

  void SetUp() override {
    // Called explicitly because this override replaces it; without the call the application,
    // release and metadata rows would be missing.
    UserSettingsFeatureTest::SetUp();
    fake.rest().addForeignKey({"application_setting_proposal", "application_setting_metadata_id",
                               "application_setting_metadata"});
  }

  // Keeps the order of the groups and of the proposals within them, so one comparison checks both
  // grouping and order.
  static std::vector<std::vector<std::string>> ids(const UserSettingsFeature::ProposalGroups& groups) {
    std::vector<std::vector<std::string>> result;
    for (const auto& group : groups) {
      result.emplace_back();
      for (const auto& proposal : group) result.back().push_back(proposal.id);
    }
    return result;
  }

  // Reads the backend's row, not the local copy. An unknown id gives an empty text, which matches
  // none of the expected states.
  std::string backendStatus(const std::string& id) {
    for (const auto& row : fake.table("application_setting_proposal")) {
      if (row["id"] == id) return row["status"];
    }
    return "";
  }
};

TEST_F(SettingProposalsTest, ProposalsAreGroupedByBatchAndUnknownPathsAreNotOffered) {
  signIn();
  start();
  // X lies between B1 and B2 in time. The batch still stays together and stands where its first
  // member does, so the groups are B1 with B2, then X alone because it has no batch.
  propose("B1", "printer/arm/move_head_count", "4", "B", 1);
  propose("X", "printer/arm/move_head_count", "5", std::nullopt, 2);
  propose("B2", "printer/arm/move_head_count", "6", "B", 3);
  propose("U", "printer/unknown", "1", std::nullopt, 4);

  QSignalSpy groupsChanged(&settings, &UserSettingsFeature::pendingProposalGroupsChanged);
  // Four proposals are fetched but three are counted: the path of U is not in the catalog, so it
  // is stored without being offered.
  EXPECT_EQ(run(settings.syncProposals()), 3);
  EXPECT_EQ(ids(settings.pendingProposalGroups()), (std::vector<std::vector<std::string>>{{"B1", "B2"}, {"X"}}));
  // One signal for the whole sync, not one for each proposal.
  EXPECT_EQ(groupsChanged.count(), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM application_setting_proposal"), 4) << "the unknown one is kept locally";
  EXPECT_EQ(count("SELECT COUNT(*) FROM application_setting_proposal WHERE batch_id IS NULL"), 2);
}

TEST_F(SettingProposalsTest, AGroupIsAcceptedWhollyOrNotAtAll) {
  signIn();
  start();
  propose("B1", "printer/arm/move_head_count", "4", "B", 1);
  // 11 is above the bound of 10, so B2 cannot be accepted, while B1 with 4 would pass alone. Both
  // members of batch C are valid.
  propose("B2", "printer/arm/move_head_count", "11", "B", 2);
  propose("C1", "printer/arm/move_head_count", "7", "C", 3);
  propose("C2", "printer/arm/move_head_step_ms", "1500", "C", 4);
  run(settings.syncProposals());
  QSignalSpy accepted(&settings, &UserSettingsFeature::proposalAccepted);

  // Refused for an invalid value, for an empty list and for an unknown id. B1 and C1 are valid and
  // come first, yet nothing is recorded, so the whole group must be checked before the first
  // write.
  EXPECT_FALSE(run(settings.acceptProposalGroup({"B1", "B2"})));
  EXPECT_FALSE(run(settings.acceptProposalGroup({})));
  EXPECT_FALSE(run(settings.acceptProposalGroup({"C1", "nope"})));
  EXPECT_EQ(count("SELECT COUNT(*) FROM application_setting"), 0) << "nothing recorded";
  EXPECT_EQ(backendStatus("B1"), "pending");
  EXPECT_TRUE(fake.requestsTo("/rest/v1/application_setting_proposal").size() == 1) << "only the sync";

  EXPECT_TRUE(run(settings.acceptProposalGroup({"C1", "C2"})));
  EXPECT_EQ(settings.getSettingByPath("printer/arm/move_head_count")->value, "7");
  EXPECT_EQ(settings.getSettingByPath("printer/arm/move_head_step_ms")->value, "1500");
  EXPECT_EQ(backendStatus("C1"), "accepted");
  EXPECT_EQ(backendStatus("C2"), "accepted");
  EXPECT_EQ(count("SELECT COUNT(*) FROM application_setting_proposal WHERE status = 'accepted' "
                  "AND resolved_at IS NOT NULL"),
            2);
  // The signal comes once for each accepted proposal, in the order of the given ids, with the
  // proposal as its first argument.
  ASSERT_EQ(accepted.count(), 2);
  EXPECT_EQ(accepted[0][0].value<SettingProposal>().id, "C1");
  EXPECT_EQ(accepted[1][0].value<SettingProposal>().id, "C2");
  EXPECT_EQ(ids(settings.pendingProposalGroups()), (std::vector<std::vector<std::string>>{{"B1", "B2"}}));

  // Unlike accepting, declining does not stop at an id that was not offered: it is sent to the
  // backend as well, as the last PATCH shows.
  run(settings.declineProposalGroup({"B1", "not-offered"}));
  EXPECT_EQ(backendStatus("B1"), "declined");
  const auto answers = fake.requestsTo("/rest/v1/application_setting_proposal");
  EXPECT_EQ(answers.back().method, "PATCH");
  EXPECT_EQ(answers.back().queryText(), "id=eq.not-offered");
  EXPECT_EQ(answers.back().json()["status"], "declined");

  // Works on a proposal that is already accepted and replaces that state in the backend.
  run(settings.reportReverted("C1"));
  EXPECT_EQ(backendStatus("C1"), "reverted");
}

TEST_F(SettingProposalsTest, WithoutASessionTheSyncEmptiesTheLocalTable) {
  signIn();
  start();
  propose("B1", "printer/arm/move_head_count", "4", "B", 1);
  // Puts a row into the local table first, so the count of 0 further down shows that it was
  // removed.
  EXPECT_EQ(run(settings.syncProposals()), 1);
  run(client.signOut());
  // Forgets the requests of the first sync, so the last check proves that the one without a
  // session asked the backend for no proposals.
  fake.clearRequests();
  EXPECT_EQ(run(settings.syncProposals()), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM application_setting_proposal"), 0);
  EXPECT_TRUE(fake.requestsTo("/rest/v1/application_setting_proposal").empty());
}
