/*
 * Checks that texts survive in an INI file, that failed writes are reported, and that a damaged
 * file does not stop the program from starting. Most tests write through one SettingsPreferences,
 * let it go at the end of a block and read through a second one over the same path, as the next
 * start would. The in-memory variant is checked for its switch that makes writes fail.
 */
#include "foundation/preferences.h"

#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "testing/log_capture.h"
#include "testing/temp_dir.h"

namespace {

TEST(SettingsPreferences, KeepsTextsAcrossInstancesOfTheSameFile) {
  testing_support::TempDir dir;
  const QString path = QString::fromStdString(dir.file("prefs.ini").string());
  {
    foundation::SettingsPreferences prefs(path);
    // The file does not exist yet: a missing key gives no value instead of an error.
    EXPECT_EQ(prefs.getString("appStateQuorvane"), std::nullopt);
    // Quotes, commas and a non-ASCII letter have meaning or need encoding in INI text, so they
    // show that a value comes back unchanged.
    prefs.setString("appStateQuorvane", R"({"a":[1,"x, y"],"b":"å"})");
    prefs.setString("module_last_reported_start", "2025-03-01T08:15:30.250Z");
    prefs.setString("gone", "soon");
    prefs.remove("gone");
    // Removing a key that was never stored is allowed and does not throw.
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
  // The failure shows up in setString itself and is not put off until the object goes.
  EXPECT_THROW(prefs.setString("key", "value"), foundation::PreferencesError);
}

TEST(SettingsPreferences, AnUnreadableFileIsReportedOnceKeptAsideAndThenWrittenNormally) {
  testing_support::TempDir dir;
  // One line that reads, then bytes that are no INI text.
  const std::string garbage = "kept=yes\n[[[\n\x01\x02\xff\n";
  const auto file = dir.write("prefs.ini", garbage);
  const QString path = QString::fromStdString(file.string());
  // Collects the log entries, so the test can count the warnings.
  testing_support::LogCapture log;
  {
    foundation::SettingsPreferences prefs(path, log.logger());
    // The warning comes from the constructor, before anything is read or written.
    EXPECT_EQ(log.count(foundation::Level::warning, "is not a readable preferences file"), 1) << log.dump();
    EXPECT_EQ(prefs.getString("kept"), "yes");
    // After the one warning, writes must work normally; the last of the three values, "2", is the
    // one the next start has to find.
    for (int i = 0; i < 3; ++i) EXPECT_NO_THROW(prefs.setString("appStateQuorvane", std::to_string(i)));
    EXPECT_NO_THROW(prefs.remove("nothing"));
  }
  // Counted after the object is gone, so a second warning from a write or from the destructor
  // would show.
  EXPECT_EQ(log.count(foundation::Level::warning, ""), 1) << log.dump();
  EXPECT_EQ(log.count(foundation::Level::error, ""), 0) << log.dump();

  // The bad bytes are kept beside the file, as they were.
  std::ifstream copy(file.string() + ".unreadable", std::ios::binary);
  // Read in binary and compared whole, because the copy must equal the original byte for byte.
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(copy), {}), garbage);

  // The next start reads what was written, without a warning.
  log.clear();
  foundation::SettingsPreferences again(path, log.logger());
  EXPECT_EQ(again.getString("appStateQuorvane"), "2");
  // The readable entry of the damaged file was carried over into the new one.
  EXPECT_EQ(again.getString("kept"), "yes");
  EXPECT_TRUE(log.entries().empty()) << log.dump();
}

TEST(MemoryPreferences, StoresAndFailsOnRequest) {
  foundation::MemoryPreferences prefs;
  prefs.setString("k", "1");
  prefs.setFailWrites(true);
  EXPECT_THROW(prefs.setString("k", "2"), foundation::PreferencesError);
  EXPECT_THROW(prefs.remove("k"), foundation::PreferencesError);
  prefs.setFailWrites(false);
  // The refused write and removal left the old value in place.
  EXPECT_EQ(prefs.getString("k"), "1");
  // Only the write that succeeded is counted.
  EXPECT_EQ(prefs.writes(), 1);
}

}  // namespace
