/*
 * Checks the application state as an immutable tree: the text it saves to, how that text loads
 * back, how copies are made and when two states count as equal. Many load cases begin from one
 * literal that is also compared with what AppState::initial prints, so a single edit to it
 * explains any difference in the result. Loading treats bad input in two ways. A missing required
 * key or a wrong type throws and yields no state, while move-head numbers outside their range are
 * pulled back to the nearest bound. The last tests cover the ink percentage and the reading of the
 * stored preference text.
 */
#include "state/app_state.h"

#include <gtest/gtest.h>

#include "state/saved_state.h"

namespace {

using app_state::AppState;
using app_state::Json;
using app_state::TextFormat;
using shared_kernel::DateTime;

// Fixed, so the "Init" log entry can be compared exactly. The time is no part of the saved text.
const DateTime kNow = DateTime::local(2025, 3, 1, 8, 15, 30);

// Compared as text, so key order and the absence of blanks count as much as the values. The pieces
// join without a separator, which is why the commas sit inside them. The log, the connection state
// and the marking rows do not appear because they are not saved. A newly saved field has to be
// added here at its place in the output.
const std::string kInitialJson =
    R"({"printer":{"style":{"textFormat":{"font":1,"boldLevel":1,"pixelWidth":800,"spaceWidth":3,)"
    R"("columnWidth":2300,"printSpeed":200,"tiltHead":2},"numberOfRows":1},)"
    R"("marking":{"id":"","contractor":"","logoName":"","activeLogo":false},)"
    R"("printhead":{"moveHead":false,"nozzles":0,"cleanOneTime":false,"adjustNozzleOne":0,"adjustNozzleTwo":0,)"
    R"("adjust":false},"sensor1":0,"sensor2":0,"softwareVersion":0,"connected":false,"powerPlaneActive":false,)"
    R"("radiatorActive":false,"moveHeadInOut":false,"headHome":0,"inkPressure":0},)"
    R"("persistenceState":{"autoIncrementId":false,"printCounter":400,"inkCartridgeCapacityInPrints":400,)"
    R"("inkCartridgeLevelInPercent":100,"items":[],"subItems":[],"showMoreSettings":false,"contractItems":[],)"
    R"("lastConnectedPort":null,"pressureSensorActive":false,"passwordSuccess":false,"moveHeadStepMs":1000,)"
    R"("moveHeadCount":3},"minimized":false,)"
    R"("systemState":{"appName":"","packageName":"","version":"0.0.0","buildNumber":"0"}})";

// The cases agree with a gap of 350 between the two widths and a smallest column of 500. Column
// 1000 with pixel width 800 gives 1000 - 350 = 650; column 400 is first raised to 500, which
// leaves 500 - 350 = 150. Column 651 allows 301, so 300 stays.
TEST(TextFormat, WithColumnPixelGapKeepsThePixelWidthInsideTheColumn) {
  struct Case {
    app_state::Int column, pixel, wantColumn, wantPixel;
    // True when the very same pointer must come back, not just equal values.
    bool same;
  };
  for (const Case& c : {Case{2300, 800, 2300, 800, true}, Case{400, 800, 500, 150, false},
                        Case{1000, 800, 1000, 650, false}, Case{651, 300, 651, 300, true},
                        Case{2300, 2000, 2300, 1950, false}, Case{500, 150, 500, 150, true}}) {
    auto format = std::make_shared<const TextFormat>(TextFormat{.pixelWidth = c.pixel, .columnWidth = c.column});
    auto result = app_state::withColumnPixelGap(format);
    EXPECT_EQ(result->columnWidth, c.wantColumn) << c.column << "/" << c.pixel;
    EXPECT_EQ(result->pixelWidth, c.wantPixel) << c.column << "/" << c.pixel;
    // Compares shared pointers, so it tests identity: a format that already fits must not be
    // rebuilt.
    EXPECT_EQ(result == format, c.same) << c.column << "/" << c.pixel;
    EXPECT_EQ(result->font, format->font);
  }
}

TEST(AppState, InitialTreeHasTheExactSavedText) {
  auto state = AppState::initial(kNow);
  EXPECT_EQ(state->toJson(), kInitialJson);
  // An ASSERT, because the next line indexes the entry and must not run on an empty log.
  ASSERT_EQ(state->logState->entries.size(), 1u);
  EXPECT_EQ(state->logState->entries[0], (app_state::LogEntry{"Init", "", kNow}));
  EXPECT_EQ(state->connectionState->portConnectionState, app_state::PortConnectionState::closed);
  EXPECT_EQ(state->printer->style->textFormat->toJson(),
            R"({"font":1,"boldLevel":1,"pixelWidth":800,"spaceWidth":3,"columnWidth":2300,"printSpeed":200,"tiltHead":2})");
}

// The values differ from the initial ones, so a field skipped while loading would fall back and
// change the text. They also lie inside the clamped ranges (750 ms, 7 moves), which keeps clamping
// out of the comparison. Quotes, non-ASCII letters and an empty list entry exercise the escaping.
// The level 4 matches the counter: 17 of 400 is 4.25 percent.
TEST(AppState, ASavedTreeReadsBackEqualInEverySavedField) {
  auto initial = AppState::initial(kNow);
  auto persistence = initial->persistenceState->copyWith({.autoIncrementId = true,
                                                          .printCounter = 17,
                                                          .inkCartridgeLevelInPercent = 4,
                                                          .items = std::vector<std::string>{"41", "ÅÄÖ \"q\""},
                                                          .subItems = std::vector<std::string>{"a", ""},
                                                          .contractItems = std::vector<std::string>{"C1"},
                                                          .lastConnectedPort = "/dev/ttyUSB0",
                                                          .moveHeadStepMs = 750,
                                                          .moveHeadCount = 7});
  // isQuorvane and row1 are set here so that their loss after loading can be seen.
  auto marking = initial->printer->marking->copyWith(
      {.id = "0099", .contractor = "Skog AB", .isQuorvane = true, .row1 = "r", .logoName = "Tree", .activeLogo = true});
  auto printer = initial->printer->copyWith({.marking = marking, .sensor1 = 5, .powerPlaneActive = true, .inkPressure = 9});
  // Filled by position: appName, packageName, version, buildNumber.
  auto system = std::make_shared<const app_state::SystemState>(app_state::SystemState{"Brannoc", "se.brannoc", "2.1.0", "77"});
  auto state = initial->copyWith({.printer = printer, .persistenceState = persistence, .systemState = system});

  const std::string text = state->toJson();
  auto loaded = AppState::fromMap(Json::parse(text), kNow);
  // Text is compared because state equality goes by the identity of the slices, and a loaded tree
  // has new ones.
  EXPECT_EQ(loaded->toJson(), text);
  EXPECT_EQ(loaded->persistenceState->items, persistence->items);
  EXPECT_EQ(loaded->persistenceState->lastConnectedPort, "/dev/ttyUSB0");
  // What is not saved starts over.
  EXPECT_FALSE(loaded->printer->marking->isQuorvane);
  EXPECT_EQ(loaded->printer->marking->row1, "");
  EXPECT_EQ(loaded->logState->entries.size(), 1u);
}

// Edits the initial saved text at a path and loads it.
app_state::AppStatePtr loadEdited(const std::function<void(Json&)>& edit) {
  // Parsed anew on each call, so one case's edit cannot reach the next. Exceptions from fromMap
  // pass through to the caller.
  Json saved = Json::parse(kInitialJson);
  edit(saved);
  return AppState::fromMap(saved, kNow);
}

// Each case makes one edit, so the message must name exactly that path. The throw means no partly
// loaded state reaches the caller.
TEST(AppState, RefusesTheWholeSavedStateOnAMissingKeyOrAWrongType) {
  struct Case {
    const char* what;
    std::function<void(Json&)> edit;
    const char* message;
  };
  // Integers are judged by their JSON type: 400.0 is refused although it is whole. Null in a
  // required key is reported as missing, not as a wrong type. 18446744073709551615 is 2^64 - 1, an
  // integer above the signed 64-bit maximum, and gets its own message.
  const std::vector<Case> cases = {
      {"sensor1 missing", [](Json& j) { j["printer"].erase("sensor1"); }, "printer.sensor1: missing"},
      {"printCounter 399.5", [](Json& j) { j["persistenceState"]["printCounter"] = 399.5; },
       "persistenceState.printCounter: expected an integer"},
      {"printCounter 400.0", [](Json& j) { j["persistenceState"]["printCounter"] = 400.0; },
       "persistenceState.printCounter: expected an integer"},
      {"font as text", [](Json& j) { j["printer"]["style"]["textFormat"]["font"] = "1"; },
       "printer.style.textFormat.font: expected an integer"},
      {"connected null", [](Json& j) { j["printer"]["connected"] = nullptr; }, "printer.connected: missing"},
      {"items with a number", [](Json& j) { j["persistenceState"]["items"] = Json::array({"a", 1}); },
       "persistenceState.items: expected an array of strings"},
      {"systemState not an object", [](Json& j) { j["systemState"] = Json::array(); },
       "systemState: expected an object"},
      {"logoName a number", [](Json& j) { j["printer"]["marking"]["logoName"] = 3; },
       "printer.marking.logoName: expected a string"},
      {"headHome beyond 64 bits", [](Json& j) { j["printer"]["headHome"] = 18446744073709551615ULL; },
       "printer.headHome: integer out of range"},
  };
  for (const Case& c : cases) {
    try {
      loadEdited(c.edit);
      // Reached only when nothing was thrown. It records the failure and lets the remaining cases
      // run.
      ADD_FAILURE() << c.what << ": accepted";
    } catch (const app_state::SavedStateError& e) {
      // Converted to std::string because comparing two char pointers would compare addresses.
      EXPECT_EQ(std::string(e.what()), c.message) << c.what;
    }
  }
  EXPECT_THROW(AppState::fromMap(Json::array(), kNow), app_state::SavedStateError);
}

// Optional keys may be absent or null; both give the default. Keys the loader does not know are
// skipped at the top level and inside nested objects.
TEST(AppState, OptionalKeysTakeDefaultsAndRangesAreClampedAfterwards) {
  auto noOptionals = loadEdited([](Json& j) {
    j["printer"]["marking"].erase("logoName");
    j["printer"]["marking"].erase("activeLogo");
    j["persistenceState"].erase("moveHeadStepMs");
    // In a required key the same null would refuse the whole state.
    j["persistenceState"]["moveHeadCount"] = nullptr;
    j["persistenceState"].erase("lastConnectedPort");
    j["unknown"] = 5;
    j["printer"]["extra"] = "ignored";
  });
  EXPECT_EQ(noOptionals->printer->marking->logoName, "");
  EXPECT_FALSE(noOptionals->printer->marking->activeLogo);
  EXPECT_EQ(noOptionals->persistenceState->moveHeadStepMs, 1000);
  EXPECT_EQ(noOptionals->persistenceState->moveHeadCount, 3);
  EXPECT_EQ(noOptionals->persistenceState->lastConnectedPort, std::nullopt);

  struct Case {
    app_state::Int step, count, wantStep, wantCount;
  };
  // Step is held to 500..4000 and count to 1..10: 100 becomes 500, 25 becomes 10, and the bounds
  // themselves pass unchanged. An integer out of range is therefore corrected, not refused.
  for (const Case& c : {Case{100, 0, 500, 1}, Case{9000, 25, 4000, 10}, Case{500, 10, 500, 10}}) {
    // Capturing the case by reference works because loadEdited runs the edit before it returns.
    auto state = loadEdited([&](Json& j) {
      j["persistenceState"]["moveHeadStepMs"] = c.step;
      j["persistenceState"]["moveHeadCount"] = c.count;
    });
    EXPECT_EQ(state->persistenceState->moveHeadStepMs, c.wantStep);
    EXPECT_EQ(state->persistenceState->moveHeadCount, c.wantCount);
  }
}

TEST(AppState, EqualityComparesTheFourSlicesByIdentityAndIgnoresTheLog) {
  auto state = AppState::initial(kNow);
  // Five seconds later, so the two logs really differ and equality has to ignore them.
  auto otherLog = state->copyWith({.logState = app_state::LogState::initial(kNow.addSeconds(5))});
  EXPECT_EQ(*state, *otherLog);
  EXPECT_EQ(state->hash(), otherLog->hash());
  EXPECT_TRUE(app_state::sameState(state, otherLog));

  // A new printer record with the same values is another state.
  auto samePrinterValues = state->copyWith({.printer = state->printer->copyWith({})});
  // copyWith makes a new record even when given no changes. Code that must report "nothing
  // changed" has to return the old pointer instead of copying.
  EXPECT_FALSE(*state == *samePrinterValues);
  EXPECT_FALSE(*state == *state->copyWith({.minimized = true}));
}

TEST(AppState, TextForms) {
  auto state = AppState::initial(kNow);
  // The printer and persistence slices print as bare type names, while systemState prints its
  // fields.
  EXPECT_EQ(state->toString(),
            "AppState(printer: PrinterState, persistenceState: PersistenceState, minimized: false, "
            "systemState: SystemState(appName: , packageName: , version: 0.0.0, buildNumber: 0))");
  EXPECT_EQ(state->printer->marking->copyWith({.id = "7", .contractor = "A"})->toString(),
            "MarkingState(id: 7, contractor: A, logoName: , activeLogo: false)");
  EXPECT_EQ(state->printer->printhead->toString(),
            "PrintHeadState(moveHead: false, nozzles: 0, cleanOneTime: false, adjustNozzleOne: 0, "
            "adjustNozzleTwo: 0, adjust: false)");
  EXPECT_EQ(state->printer->style->textFormat->toString(),
            "TextFormat(font: 1, boldLevel: 1, pixelWidth: 800, spaceWidth: 3, columnWidth: 2300, printSpeed: 200, "
            "tiltHead: 2)");
  EXPECT_EQ(app_state::toString(app_state::PortErrorState::noSavedPort), "PortErrorState.noSavedPort");
  EXPECT_EQ(app_state::toString(app_state::PortConnectionState::tryOpen), "PortConnectionState.tryOpen");
}

// Pins what copyWith can and cannot do to optional fields, and which calls are able to empty one.
TEST(AppState, CopyRules) {
  auto connection = std::make_shared<const app_state::ComportConnectionState>(
      app_state::ComportConnectionState{.userSelectedPort = "COM3",
                                        .xbee = communication::XbeeIdentity{0x1A2B, 5},
                                        .moduleFirmware = communication::ModuleFirmware{2801}});
  // None keeps a value: a copy never empties a field.
  auto kept = connection->copyWith({.portErrorState = app_state::PortErrorState::noResponse});
  EXPECT_EQ(kept->userSelectedPort, "COM3");
  EXPECT_TRUE(kept->xbee.has_value());
  // clearXbee wins over an xbee given in the same call, and it empties moduleFirmware as well. The
  // user's port choice survives.
  auto cleared = connection->copyWith({.xbee = communication::XbeeIdentity{1, {}}, .clearXbee = true});
  EXPECT_FALSE(cleared->xbee.has_value());
  EXPECT_FALSE(cleared->moduleFirmware.has_value());
  EXPECT_EQ(cleared->userSelectedPort, "COM3");

  auto marking = std::make_shared<const app_state::MarkingState>(app_state::MarkingState{.error = "jam"});
  EXPECT_EQ(marking->copyWith({})->error, "jam");
  // Since copyWith keeps an error it is not given, a past error goes away through
  // withPrintCompleted, which writes the outcome as passed, including none.
  EXPECT_EQ(marking->withPrintCompleted("A", "1", std::nullopt, kNow)->error, std::nullopt);
}

TEST(InkLevel, RoundsHalvesAwayFromZeroAndIsZeroWithoutACapacity) {
  struct Case {
    app_state::Int counter, capacity, level;
  };
  // The level is counter * 100 / capacity, rounded. 398 of 400 is 99.5 and becomes 100, 1 of 8 is
  // 12.5 and becomes 13, and -2 of 400 is -0.5 and becomes -1. A zero or negative capacity gives
  // 0, which also avoids the division by zero.
  for (const Case& c : {Case{399, 400, 100}, Case{397, 400, 99}, Case{398, 400, 100}, Case{2, 400, 1},
                        Case{1, 8, 13}, Case{0, 400, 0}, Case{-1, 400, 0}, Case{-2, 400, -1}, Case{10, 0, 0},
                        Case{10, -5, 0}, Case{7, 40, 18}}) {
    EXPECT_EQ(app_state::inkLevelPercent(c.counter, c.capacity), c.level) << c.counter << "/" << c.capacity;
  }
}

// Unusable text gives nullopt, the same answer as no text, so a caller needs no exception handling
// for these inputs.
TEST(SavedState, ReadsAJsonObjectAndNothingElse) {
  foundation::MemoryPreferences prefs;
  EXPECT_EQ(app_state::SavedState::load(prefs), std::nullopt);
  for (const std::string& bad : std::vector<std::string>{"", "not json", "[1,2]", "\"text\"", "{\"a\":", std::string(100, '[')}) {
    prefs.setString(app_state::kSavedStateKey, bad);
    EXPECT_EQ(app_state::SavedState::load(prefs), std::nullopt) << bad;
  }
  // Balanced and thus well-formed, but 100000 levels deep. A parser that called itself once per
  // bracket could exhaust the stack here.
  prefs.setString(app_state::kSavedStateKey, std::string(100000, '[') + std::string(100000, ']'));
  EXPECT_EQ(app_state::SavedState::load(prefs), std::nullopt);
  prefs.setString(app_state::kSavedStateKey, kInitialJson);
  auto loaded = app_state::SavedState::load(prefs);
  ASSERT_TRUE(loaded.has_value());
  // Equal text after parsing and dumping shows that Json keeps keys in their order of insertion
  // instead of sorting them.
  EXPECT_EQ(loaded->dump(), kInitialJson);
}

}  // namespace
