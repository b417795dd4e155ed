/*
 * Checks the typed preferences that sit on a plain store of texts by key. Each test starts from an
 * empty in-memory store, writes through a preference class or puts a raw text under its key, and
 * reads it back. Texts that can't be understood count as nothing stored. The lightweight mode and
 * the language also hold a live state, so their tests check what is stored, what is in force and
 * who is told.
 */
#include <QSignalSpy>
#include <gtest/gtest.h>

#include "foundation/preferences.h"
#include "i18n/locale_settings.h"
#include "i18n/texts.h"
#include "services/preferences/language_preference.h"
#include "services/preferences/layer_filter_preference.h"
#include "services/preferences/lightweight_mode.h"
#include "services/preferences/preference_cache.h"
#include "testing/log_capture.h"

namespace services {
namespace {

TEST(LayerFilterPreference, TakesBooleanMembersOfKnownLayersOnly) {
  foundation::MemoryPreferences prefs;
  // Only stems survives: uniqueLogs has a text instead of a boolean, and foo is no known layer.
  prefs.setString("mapLayers", R"({"stems":false,"uniqueLogs":"x","foo":true})");
  EXPECT_EQ(LayerFilterPreference::current(prefs), (LayerSwitches{{LayerType::stems, false}}));
  // A JSON value that is no object, broken JSON and an empty text all give no switches instead of
  // an error.
  for (const char* text : {"[true,false]", "not json", "", "null", "{\"stems\":"}) {
    prefs.setString("mapLayers", text);
    EXPECT_TRUE(LayerFilterPreference::current(prefs).empty()) << text;
  }
}

// The comparison depends on order: forwarderTrack is written first because it was given first, but
// reading goes by the declared order and puts machineToStem first.
TEST(LayerFilterPreference, WritesInGivenOrderAndReadsInDeclaredOrder) {
  foundation::MemoryPreferences prefs;
  LayerFilterPreference::set({{LayerType::forwarderTrack, true}, {LayerType::machineToStem, false}}, prefs);
  EXPECT_EQ(prefs.getString("mapLayers"), R"({"forwarderTrack":true,"machineToStem":false})");
  EXPECT_EQ(LayerFilterPreference::current(prefs),
            (LayerSwitches{{LayerType::machineToStem, false}, {LayerType::forwarderTrack, true}}));
}

TEST(LogCardsPreference, ExactNamesOnly) {
  foundation::MemoryPreferences prefs;
  EXPECT_EQ(LogCardsPreference::current(prefs), std::nullopt);
  LogCardsPreference::set(LogCards::fourAtBottom, prefs);
  EXPECT_EQ(prefs.getString("logCards"), "fourAtBottom");
  EXPECT_EQ(LogCardsPreference::current(prefs), LogCards::fourAtBottom);
  // Only the case of the first letter differs, and that is enough to read as nothing stored.
  prefs.setString("logCards", "FourAtBottom");
  EXPECT_EQ(LogCardsPreference::current(prefs), std::nullopt);
}

TEST(LightweightMode, RestoresStoresAndTellsOnlyRealChanges) {
  foundation::MemoryPreferences prefs;
  QSignalSpy spy(&LightweightMode::notifier(), &LightweightMode::changed);
  LightweightMode::restore(prefs);
  EXPECT_FALSE(LightweightMode::on());
  EXPECT_EQ(spy.count(), 0);
  LightweightMode::set(true, prefs);
  EXPECT_EQ(prefs.getString("lightweightMode"), "true");
  EXPECT_TRUE(LightweightMode::on());
  EXPECT_EQ(LightweightMode::elevation(), 0);
  // Setting the value it already has sends no signal, so the count stays at 1 until the mode is
  // turned off.
  LightweightMode::set(true, prefs);
  EXPECT_EQ(spy.count(), 1);
  LightweightMode::set(false, prefs);
  EXPECT_EQ(spy.count(), 2);
  prefs.setString("lightweightMode", "true");
  LightweightMode::restore(prefs);
  EXPECT_TRUE(LightweightMode::on());
  // The mode belongs to the whole process, not to prefs, so it is turned off again for the tests
  // that follow.
  LightweightMode::set(false, prefs);
}

TEST(PreferenceCache, ReadsOnceWritesThroughAndReportsAFailedWriteToItsCaller) {
  foundation::MemoryPreferences store;
  store.setString("k", "stored");
  testing_support::LogCapture log;
  PreferenceCache cache(store, log.logger());
  EXPECT_EQ(cache.getString("k"), "stored");
  // A change made past the cache stays unseen, because the first read put the value in memory.
  store.setString("k", "changed behind the cache");
  EXPECT_EQ(cache.getString("k"), "stored");
  cache.setString("k", "new");
  EXPECT_EQ(store.getString("k"), "new");

  // A refused write reaches the caller (who reports it); memory keeps the value for this run.
  store.setFailWrites(true);
  EXPECT_THROW(cache.setString("k", "memory only"), foundation::PreferencesError);
  EXPECT_EQ(cache.getString("k"), "memory only");
  EXPECT_THROW(cache.remove("k"), foundation::PreferencesError);
  EXPECT_EQ(cache.getString("k"), std::nullopt);
  // The cache throws and logs nothing itself, so a failure isn't reported twice.
  EXPECT_TRUE(log.entries().empty()) << log.dump();
  store.setFailWrites(false);
  // Neither the refused write nor the refused removal reached the store, which still has the last
  // value it accepted.
  EXPECT_EQ(store.getString("k"), "new");
}

// The settings are the test's own and are not installed in the application, so other tests keep
// their language. The device speaks German, for which the program falls back to English.
class LanguagePreferenceTest : public ::testing::Test {
 protected:
  i18n::LocaleSettings locale{{.textsFolder = QStringLiteral(":/i18n"),
                               .deviceLanguages = [] { return QStringList{"de-DE"}; },
                               .installInApplication = false}};
  foundation::MemoryPreferences prefs;
  services::LanguageTextHolders holders;
};

TEST_F(LanguagePreferenceTest, NothingOrEmptyStoredFollowsTheDevice) {
  for (std::optional<std::string> stored : {std::optional<std::string>{}, std::optional<std::string>{""}}) {
    if (stored) prefs.setString("languageTag", *stored);
    // Starting from Swedish makes restore() prove that it really goes back to the device's
    // language.
    locale.setLocale(i18n::AppLocale::sv);
    LanguagePreference::restore(prefs, locale, holders);
    EXPECT_TRUE(locale.followsDevice());
    EXPECT_EQ(locale.currentLocale(), i18n::AppLocale::en);
    EXPECT_EQ(LanguagePreference::current(prefs), std::nullopt);
  }
}

TEST_F(LanguagePreferenceTest, SetStoresSwitchesAndRefillsHoldersAndNoneRemoves) {
  std::vector<QString> refilled;
  // The holder reads the text at the moment it is called, so a Swedish text shows that the locale
  // was switched before the holders were refilled.
  holders.add("gps", [&] { refilled.push_back(locale.text("language.swedish")); });
  LanguagePreference::set(i18n::AppLocale::sv, prefs, locale, holders);
  EXPECT_EQ(prefs.getString("languageTag"), "sv");
  EXPECT_EQ(LanguagePreference::current(prefs), i18n::AppLocale::sv);
  EXPECT_EQ(locale.currentLocale(), i18n::AppLocale::sv);
  ASSERT_EQ(refilled.size(), 1u);
  EXPECT_EQ(refilled.back(), locale.text("language.swedish"));
  EXPECT_NE(refilled.back(), QStringLiteral("Swedish"));

  // A later run restores Swedish.
  i18n::LocaleSettings next{{.textsFolder = QStringLiteral(":/i18n"),
                             .deviceLanguages = [] { return QStringList{"en-GB"}; },
                             .installInApplication = false}};
  // The device asks for English here, so Swedish can only come from the stored tag.
  LanguagePreference::restore(prefs, next, holders);
  EXPECT_EQ(next.currentLocale(), i18n::AppLocale::sv);
  EXPECT_FALSE(next.followsDevice());

  // None removes the key instead of storing an empty text, and the device's language applies
  // again.
  LanguagePreference::set(std::nullopt, prefs, locale, holders);
  EXPECT_EQ(prefs.getString("languageTag"), std::nullopt);
  EXPECT_TRUE(locale.followsDevice());
  EXPECT_EQ(refilled.size(), 3u);  // set, restore, set
}

}  // namespace
}  // namespace services
