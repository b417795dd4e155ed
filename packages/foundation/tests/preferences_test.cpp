#include "foundation/preferences.h"


#include <gtest/gtest.h>

#include "testing/temp_dir.h"

namespace {

TEST(SettingsPreferences, KeepsTextsAcrossInstancesOfTheSameFile) {
  testing_support::TempDir dir;
  const QString path = QString::fromStdString(dir.file("prefs.ini").string());
  {
    foundation::SettingsPreferences prefs(path);
    EXPECT_EQ(prefs.getString("appStateQuorvane"), std::nullopt);
    prefs.setString("appStateQuorvane", R"({"a":[1,"x, y"],"b":"å"})");
    prefs.setString("module_last_reported_start", "2025-03-01T08:15:30.250Z");
    prefs.setString("gone", "soon");
    prefs.remove("gone");
    prefs.remove("never-there");
  }
  foundation::SettingsPreferences again(path);
  EXPECT_EQ(again.getString("appStateQuorvane"), R"({"a":[1,"x, y"],"b":"å"})");
  EXPECT_EQ(again.getString("module_last_reported_start"), "2025-03-01T08:15:30.250Z");
  EXPECT_EQ(again.getString("gone"), std::nullopt);
}

TEST(SettingsPreferences, AWriteThatCannotReachTheFileThrows) {
  testing_support::TempDir dir;
  // The folder of the file is a plain file, so nothing can be written there.
  const auto blocker = dir.write("blocker", "not a folder");
  foundation::SettingsPreferences prefs(QString::fromStdString((blocker / "prefs.ini").string()));
  EXPECT_THROW(prefs.setString("key", "value"), foundation::PreferencesError);
}

TEST(MemoryPreferences, StoresAndFailsOnRequest) {
  foundation::MemoryPreferences prefs;
  prefs.setString("k", "1");
  prefs.setFailWrites(true);
  EXPECT_THROW(prefs.setString("k", "2"), foundation::PreferencesError);
  EXPECT_THROW(prefs.remove("k"), foundation::PreferencesError);
  prefs.setFailWrites(false);
  EXPECT_EQ(prefs.getString("k"), "1");
  EXPECT_EQ(prefs.writes(), 1);
}

}  // namespace
