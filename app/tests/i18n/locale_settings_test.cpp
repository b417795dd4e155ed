/*
 * Tests the object that loads the compiled texts, looks them up by id and switches between English
 * and Swedish. Most tests build a private LocaleSettings, so that they do not change the language
 * of the running program; the toolkit test uses the shared instance on purpose. Swedish is loaded
 * at the first switch and then kept, and ids it lacks are answered from English. The language
 * comes either from an explicit choice or from the device, and an explicit choice ends the
 * following of the device.
 */
#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include "i18n/locale_settings.h"
#include "testing/temp_dir.h"
#include "ts_id_check.h"
#include "build_paths.h"

namespace i18n {
namespace {

// Nothing is installed in the application, so texts looked up elsewhere are unaffected. The fixed
// device list keeps the tests independent of the machine's own language. An object made this way
// still reacts to the application's LocaleChange event, which the last test relies on.
LocaleSettings::Options privateOptions(QString folder = QStringLiteral(":/i18n")) {
  LocaleSettings::Options options;
  options.textsFolder = std::move(folder);
  options.installInApplication = false;
  options.deviceLanguages = [] { return QStringList{QStringLiteral("en-US")}; };
  return options;
}

TEST(LocaleSettingsTest, StartsInEnglishWithOnlyEnglishLoaded) {
  LocaleSettings settings(privateOptions());
  EXPECT_EQ(settings.currentLocale(), AppLocale::en);
  EXPECT_FALSE(settings.followsDevice());
  EXPECT_TRUE(settings.isLoaded(AppLocale::en));
  // Swedish is not loaded until it is asked for.
  EXPECT_FALSE(settings.isLoaded(AppLocale::sv));
}

TEST(LocaleSettingsTest, LooksTextsUpInBothLanguages) {
  LocaleSettings settings(privateOptions());
  // The count is separate from the arguments: it selects the singular or plural form and fills its
  // own place in the text, as the 40 in forwarding.landingTotal does beside the arguments 12.5 and
  // 3. Zero takes the plural form. Decimals show "4.3" in the Swedish column too, because an Arg
  // takes its decimal mark from the program's shared settings, which a private object leaves
  // alone.
  const struct {
    const char* id;
    Args args;
    std::optional<qint64> count;
    const char* en;
    const char* sv;
  } cases[] = {
      {"userSettings.resetAll", {}, {}, "Reset All", "Återställ alla"},
      {"nav.dashboard", {}, {}, "Dashboard", "Översikt"},
      {"nav.appName", {}, {}, "Quarnel VQD", "Quarnel VQD"},
      {"gps.mirror.pairLabel", {2}, {}, "Pair 2", "Par 2"},
      {"userSettings.resetDone", {}, 3, "Reset 3 settings to defaults", "3 inställningar återställda"},
      {"userSettings.resetDone", {}, 1, "Reset 1 setting to defaults", "1 inställning återställd"},
      {"pairing.syncDone", {}, 12, "12 harvest objects available offline", "12 skördade objekt är tillgängliga offline"},
      {"pairing.syncDone", {}, 1, "1 harvest object available offline", "1 skördat objekt är tillgängligt offline"},
      {"pairing.syncDone", {}, 0, "0 harvest objects available offline", "0 skördade objekt är tillgängliga offline"},
      {"settingProposal.titleMany", {}, 4, "Support wants to change 4 settings", "Supporten vill ändra 4 inställningar"},
      {"settingProposal.titleMany", {}, 1, "Support has requested a change", "Supporten vill ändra en inställning"},
      {"settingProposal.body", {"Speed", 3, 5}, {}, "Speed: 3 -> 5", "Speed: 3 -> 5"},
      {"connection.portNotAvailable", {"COM3"}, {}, "COM3 not available", "COM3 är inte tillgänglig"},
      {"textFormat.pixelWidthLimit", {300}, {}, "Column width minus pixel width must be more than 300",
       "Kolumnbredd minus pixelbredd måste vara mer än 300"},
      {"gps.mirror.searchingOn", {"COM7", 4800}, {}, "Looking for the GPS signal… (COM7, 4800 baud)",
       "Letar efter gps-signalen… (COM7, 4800 baud)"},
      {"gps.mirror.changeRemovePair", {1, "COM10", "CNCB0"}, {}, "Pair 1 (COM10 ⟷ CNCB0) is removed",
       "Par 1 (COM10 ⟷ CNCB0) tas bort"},
      {"gps.mirror.problemInvalidName", {"X"}, {}, "\"X\" is not a port name that can be used.",
       "\"X\" är inget portnamn som går att använda."},
      {"uniqueLog.sizeBoth", {"Long", "thick"}, {}, "Long and thick", "Long och thick"},
      {"uniqueLog.standout.length", {4.3}, {}, "Its length · 4.3 m", "Längden · 4.3 m"},
      {"forwarding.landingTotal", {12.5, 3}, 40, "In all: 40 logs · ≈ 12.5 m³ · 3 marked",
       "Totalt: 40 st · ≈ 12.5 m³ · 3 märkta"},
      {"forwarding.reviewSummary", {2, 1.5}, 1, "Piles: 2 · 1 log · ≈ 1.5 m³", "Högar: 2 · 1 st · ≈ 1.5 m³"},
      {"map.pileProductLine", {"Tall", 12, 3.4}, {}, "Tall: 12, ≈ 3.4 m³", "Tall: 12 st, ≈ 3.4 m³"},
      {"moduleUpdate.loading", {40}, {}, "Updating the printer module … 40%", "Uppdaterar skrivarmodulen … 40 %"},
      {"support.callUs", {"+46 10 000 00 00"}, {}, "Call us on +46 10 000 00 00", "Ring oss på +46 10 000 00 00"},
      {"appVersion.details", {}, {}, "Build %build, oldest supported %minimum",
       "Version %build, äldsta som stöds %minimum"},
  };
  for (AppLocale locale : {AppLocale::en, AppLocale::sv}) {
    ASSERT_TRUE(settings.setLocale(locale));
    for (const auto& c : cases) {
      EXPECT_EQ(settings.text(c.id, c.args, c.count), QString::fromUtf8(locale == AppLocale::en ? c.en : c.sv))
          << c.id << " in " << toString(locale).toStdString();
    }
  }
}

TEST(LocaleSettingsTest, UnknownIdGivesNothingInEitherLanguage) {
  LocaleSettings settings(privateOptions());
  for (AppLocale locale : {AppLocale::en, AppLocale::sv}) {
    ASSERT_TRUE(settings.setLocale(locale));
    EXPECT_FALSE(settings.findTemplate("nav.unknown"));
    // The result is a null string, not just an empty one, so a caller can tell a missing id from a
    // text.
    EXPECT_TRUE(settings.text("nav.unknown").isNull());
    EXPECT_TRUE(settings.text("").isNull());
    // Ids are looked up, not displayed words, so the English text of nav.dashboard finds nothing.
    EXPECT_TRUE(settings.text("Dashboard").isNull());
  }
}

// Every id of the text sources comes out of the compiled texts, in each
// language and each plural form, exactly as the source file holds it.
TEST(LocaleSettingsTest, CompiledTextsHoldEverySourceText) {
  LocaleSettings settings(privateOptions());
  const struct {
    AppLocale locale;
    const char* file;
  } languages[] = {{AppLocale::en, "/app/i18n/brannoc_en.ts"}, {AppLocale::sv, "/app/i18n/brannoc_sv.ts"}};
  // Filled by the first language and compared with the second, so a text added to only one of the
  // files shows up here.
  std::optional<std::size_t> messageCount;
  for (const auto& language : languages) {
    QString error;
    const auto sources = i18n_check::readTsFile(QString::fromUtf8(build_paths::sourceDir) + language.file, &error);
    ASSERT_TRUE(sources) << error.toStdString();
    // Both files hold every text: the same number of messages.
    const auto count = static_cast<std::size_t>(sources->messages.size());
    if (!messageCount) messageCount = count;
    EXPECT_EQ(count, *messageCount) << language.file;
    // Guards against a file that is read without error but yields hardly any messages, where the
    // loop below would pass without checking much.
    EXPECT_GT(count, 400u);
    ASSERT_TRUE(settings.setLocale(language.locale));
    for (const auto& message : sources->messages) {
      // A text with plural forms must have exactly two: the first is for a count of 1, the second
      // for other counts, tried here with 5 and 0. The size is asserted first because the lines
      // after it index the list.
      if (message.numerus) {
        ASSERT_EQ(message.translations.size(), 2) << message.id.toStdString();
        EXPECT_EQ(settings.findTemplate(message.id, 1), message.translations[0]) << message.id.toStdString();
        EXPECT_EQ(settings.findTemplate(message.id, 5), message.translations[1]) << message.id.toStdString();
        EXPECT_EQ(settings.findTemplate(message.id, 0), message.translations[1]) << message.id.toStdString();
      } else {
        // value(0) gives an empty string when a message has no translation, where indexing would
        // go out of range.
        EXPECT_EQ(settings.findTemplate(message.id), message.translations.value(0)) << message.id.toStdString();
      }
    }
  }
}

TEST(LocaleSettingsTest, SwedishFallsBackToEnglishForAnIdItLacks) {
  // The fixture folder holds its own small set of texts, in which demo.englishOnly is missing from
  // the Swedish file.
  LocaleSettings settings(privateOptions(QStringLiteral(":/i18n_fixture")));
  ASSERT_TRUE(settings.setLocale(AppLocale::sv));
  EXPECT_EQ(settings.text("demo.plain"), "Enkel");
  EXPECT_EQ(settings.text("demo.englishOnly"), "Only in English");
  // The arguments are given as port and then speed, yet the Swedish sentence puts the speed first.
  // Places are numbered, so a translation may change their order.
  EXPECT_EQ(settings.text("demo.port", {"COM7", 4800}), "4800 baud på COM7");
  EXPECT_EQ(settings.text("demo.logs", {}, 1), "1 stock");
  EXPECT_TRUE(settings.text("demo.nothing").isNull());
}

TEST(LocaleSettingsTest, SwedishIsLoadedOnceAndKept) {
  LocaleSettings settings(privateOptions());
  QSignalSpy changes(&settings, &LocaleSettings::localeChanged);
  ASSERT_TRUE(settings.setLocale(AppLocale::sv));
  // Choosing the current language again succeeds but does nothing: no new load and no signal.
  ASSERT_TRUE(settings.setLocale(AppLocale::sv));
  ASSERT_TRUE(settings.setLocale(AppLocale::en));
  EXPECT_EQ(settings.text("nav.dashboard"), "Dashboard");
  ASSERT_TRUE(settings.setLocale(AppLocale::sv));
  EXPECT_EQ(settings.text("nav.dashboard"), "Översikt");
  // The second switch to Swedish reuses the texts already in memory.
  EXPECT_EQ(settings.loadCount(AppLocale::sv), 1);
  EXPECT_EQ(settings.loadCount(AppLocale::en), 1);
  // One signal per change of language, none for a switch to the current one.
  ASSERT_EQ(changes.size(), 3);
  // Each entry holds the arguments of one signal, and the first argument is the new language.
  EXPECT_EQ(changes[0][0].value<AppLocale>(), AppLocale::sv);
  EXPECT_EQ(changes[1][0].value<AppLocale>(), AppLocale::en);
  EXPECT_EQ(changes[2][0].value<AppLocale>(), AppLocale::sv);
}

// The toolkit's own texts (its dialogs' tool tips and buttons) follow the
// program's language: Swedish brings Qt's Swedish, English takes it away.
// Without the toolkit's files the program's Swedish still works.
TEST(LocaleSettingsTest, TheToolkitsTextsFollowTheLanguageAndMayBeMissing) {
  // The shared instance is needed here, since the private ones install nothing in the application
  // and QCoreApplication::translate would not see them.
  auto& program = LocaleSettings::instance();
  ASSERT_TRUE(program.setLocale(AppLocale::sv));
  // At least one, because the toolkit's translations may be split over several files.
  EXPECT_GE(program.toolkitTextsInstalled(), 1);
  EXPECT_EQ(QCoreApplication::translate("QFileDialog", "Back"), QString::fromUtf8("Tillbaka"));
  ASSERT_TRUE(program.setLocale(AppLocale::en));
  EXPECT_EQ(program.toolkitTextsInstalled(), 0);
  // With no translation installed, Qt returns the source text itself.
  EXPECT_EQ(QCoreApplication::translate("QFileDialog", "Back"), QStringLiteral("Back"));

  testing_support::TempDir empty;
  auto options = privateOptions();
  // An empty folder stands for an installation without the toolkit's translations. The switch must
  // still succeed, because only the program's own texts are required.
  options.toolkitTextsFolder = QString::fromStdString(empty.path().string());
  LocaleSettings settings(options);
  ASSERT_TRUE(settings.setLocale(AppLocale::sv));
  EXPECT_EQ(settings.text("nav.dashboard"), QString::fromUtf8("Översikt"));
}

TEST(LocaleSettingsTest, FailedLoadKeepsThePreviousLanguage) {
  testing_support::TempDir dir;
  const QString folder = QString::fromStdString(dir.path().string());
  // Only the English file is copied, so the folder is good enough to start from but has no Swedish
  // to load.
  ASSERT_TRUE(QFile::copy(QStringLiteral(":/i18n/brannoc_en.qm"), folder + QStringLiteral("/brannoc_en.qm")));
  LocaleSettings settings(privateOptions(folder));
  QSignalSpy changes(&settings, &LocaleSettings::localeChanged);
  EXPECT_FALSE(settings.setLocale(AppLocale::sv));
  // The raw form reports the same failure, although the tag itself is a valid Swedish one.
  EXPECT_FALSE(settings.setLocaleRaw(QStringLiteral("sv-SE")));
  EXPECT_EQ(settings.currentLocale(), AppLocale::en);
  EXPECT_FALSE(settings.isLoaded(AppLocale::sv));
  EXPECT_EQ(settings.text("nav.dashboard"), "Dashboard");
  // Listeners must not hear of a change that did not happen.
  EXPECT_TRUE(changes.isEmpty());
}

TEST(LocaleSettingsTest, RawTagsAreParsed) {
  LocaleSettings settings(privateOptions());
  ASSERT_TRUE(settings.setLocaleRaw(QStringLiteral("sv-SE")));
  EXPECT_EQ(settings.currentLocale(), AppLocale::sv);
  // A tag that is not recognised is no failure: "SV" parses to English, so the call succeeds and
  // moves away from Swedish.
  ASSERT_TRUE(settings.setLocaleRaw(QStringLiteral("SV")));
  EXPECT_EQ(settings.currentLocale(), AppLocale::en);
}

// Qt's LocaleChange event on the application is the device telling that its
// preferred languages changed.
void deviceChanged() {
  QEvent event(QEvent::LocaleChange);
  // sendEvent delivers before it returns and does not take ownership, so the event can live on the
  // stack and no event loop is needed.
  QCoreApplication::sendEvent(QCoreApplication::instance(), &event);
}

TEST(LocaleSettingsTest, FollowsTheDeviceUntilALanguageIsChosen) {
  // German decides nothing, so the second entry makes this device Swedish.
  QStringList device{QStringLiteral("de-DE"), QStringLiteral("sv-SE")};
  auto options = privateOptions();
  // The list is captured by reference: assigning to device below changes what the settings see at
  // the next query. It is declared before settings so that it outlives them.
  options.deviceLanguages = [&device] { return device; };
  LocaleSettings settings(options);

  ASSERT_TRUE(settings.useDeviceLocale());
  EXPECT_EQ(settings.currentLocale(), AppLocale::sv);
  EXPECT_TRUE(settings.followsDevice());

  device = {QStringLiteral("en-GB")};
  deviceChanged();
  // The event alone changed the language; useDeviceLocale was not called again.
  EXPECT_EQ(settings.currentLocale(), AppLocale::en);
  EXPECT_TRUE(settings.followsDevice());

  // An explicit choice ends the following, so the next device change, to en-US, leaves Swedish in
  // place.
  ASSERT_TRUE(settings.setLocale(AppLocale::sv));
  EXPECT_FALSE(settings.followsDevice());
  device = {QStringLiteral("en-US")};
  deviceChanged();
  EXPECT_EQ(settings.currentLocale(), AppLocale::sv);

  // A device listing neither language gives English.
  device = {QStringLiteral("fi-FI")};
  // Calling this again takes up following the device once more, even after an explicit choice.
  ASSERT_TRUE(settings.useDeviceLocale());
  EXPECT_EQ(settings.currentLocale(), AppLocale::en);
  ASSERT_TRUE(settings.setLocaleRaw(QStringLiteral("sv")));
  // A choice made through a raw tag ends the following just as setLocale does.
  EXPECT_FALSE(settings.followsDevice());
}

}  // namespace
}  // namespace i18n
