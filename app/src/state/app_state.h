#pragma once

// The printer side's application state: one tree of immutable records,
// shared by pointer. A changed tree copies the records on the path to the
// changed field and shares every other record, so "the same record" is a
// pointer comparison. Only the reducers build changed trees.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "communication/module_arm_valve.h"
#include "communication/module_diagnostics.h"
#include "communication/module_firmware.h"
#include "communication/xbee/xbee_at_reader.h"
#include "serialport/usb_serial_data_provider.h"
#include "shared_kernel/date_time.h"

namespace app_state {

using Int = std::int64_t;
using Json = nlohmann::ordered_json;

struct TextFormat;
struct StyleState;
struct MarkingState;
struct PrintHeadState;
struct PrinterState;
struct PersistenceState;
struct SystemState;
struct LogState;
struct ComportConnectionState;
struct AppState;

using TextFormatPtr = std::shared_ptr<const TextFormat>;
using StyleStatePtr = std::shared_ptr<const StyleState>;
using MarkingStatePtr = std::shared_ptr<const MarkingState>;
using PrintHeadStatePtr = std::shared_ptr<const PrintHeadState>;
using PrinterStatePtr = std::shared_ptr<const PrinterState>;
using PersistenceStatePtr = std::shared_ptr<const PersistenceState>;
using SystemStatePtr = std::shared_ptr<const SystemState>;
using LogStatePtr = std::shared_ptr<const LogState>;
using ComportConnectionStatePtr = std::shared_ptr<const ComportConnectionState>;
using AppStatePtr = std::shared_ptr<const AppState>;

// A saved state whose shape is not the one written: names the first key
// that is missing or of the wrong type (never its value).
class SavedStateError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The default text form of a record or action without one of its own: its
// type name.
inline std::string defaultTextForm(std::string_view typeName) { return std::string(typeName); }

// ---------------------------------------------------------------- style

// The seven print-style values; they travel unchanged to and from the
// module entities of the same meaning.
struct TextFormat {
  Int font = 1;
  Int boldLevel = 1;
  Int pixelWidth = 800;
  Int spaceWidth = 3;
  Int columnWidth = 2300;
  Int printSpeed = 200;
  Int tiltHead = 2;

  struct Changes {
    std::optional<Int> font{}, boldLevel{}, pixelWidth{}, spaceWidth{}, columnWidth{}, printSpeed{}, tiltHead{};
  };
  TextFormatPtr copyWith(const Changes& changes) const;

  Json toMap() const;
  std::string toJson() const;
  static TextFormatPtr fromMap(const Json& map);
  // "TextFormat(font: 1, boldLevel: 1, ...)"
  std::string toString() const;
};

// Keeps the pixel width inside the column width: the column is raised to at
// least 500 and the pixel width lowered to (column - 301) / 50 * 50. Gives
// `format` itself when neither value changes.
TextFormatPtr withColumnPixelGap(const TextFormatPtr& format);

struct StyleState {
  TextFormatPtr textFormat{};
  // 1 in every state this program builds; saved and read back.
  Int numberOfRows = 1;

  // A copy with a new text format, keeping numberOfRows.
  StyleStatePtr copyWith(TextFormatPtr textFormat) const;

  Json toMap() const;
  std::string toJson() const;
  static StyleStatePtr fromMap(const Json& map);
};

// ---------------------------------------------------------------- marking

struct MarkingState {
  std::string id{};          // the marking ID, printed on the second row (saved)
  std::string contractor{};  // the contract text, printed on the first row (saved)
  bool isQuorvane = false; // unique-log marking mode (not saved)
  std::string row1{};        // rows of the last completed print (not saved)
  std::string row2{};
  std::optional<std::string> error{};                 // error of the last print, none on success
  std::optional<shared_kernel::DateTime> completedAt{};  // when the last print completed or failed
  std::string logoName{};    // display name of the chosen contractor logo, "" for none (saved)
  bool activeLogo = false; // print the logo's glyph before the contract text (saved)

  struct Changes {
    std::optional<std::string> id{}, contractor{};
    std::optional<bool> isQuorvane{};
    std::optional<std::string> row1{}, row2{}, error{};
    std::optional<shared_kernel::DateTime> completedAt{};
    std::optional<std::string> logoName{};
    std::optional<bool> activeLogo{};
  };
  // Fields given as none keep their value.
  MarkingStatePtr copyWith(const Changes& changes) const;
  // The copy of a print completion: all four outcome fields from the
  // completion, `error` included when it is none.
  MarkingStatePtr withPrintCompleted(std::string row1, std::string row2, std::optional<std::string> error,
                                     shared_kernel::DateTime completedAt) const;

  Json toMap() const;
  std::string toJson() const;
  static MarkingStatePtr fromMap(const Json& map);
  // "MarkingState(id: 7, contractor: A, logoName: , activeLogo: false)"
  std::string toString() const;
};

// ---------------------------------------------------------------- print head

struct PrintHeadState {
  bool moveHead = false;      // move the arm while cleaning
  Int nozzles = 0;            // nozzle chosen for cleaning, 0..16
  bool cleanOneTime = false;  // a repeated cleaning run is active
  Int adjustNozzleOne = 0;    // the pair of nozzles to adjust, 0..16
  Int adjustNozzleTwo = 0;
  bool adjust = false;        // nozzle adjusting is running

  struct Changes {
    std::optional<bool> moveHead{};
    std::optional<Int> nozzles{};
    std::optional<bool> cleanOneTime{};
    std::optional<Int> adjustNozzleOne{}, adjustNozzleTwo{};
    std::optional<bool> adjust{};
  };
  PrintHeadStatePtr copyWith(const Changes& changes) const;

  Json toMap() const;
  std::string toJson() const;
  static PrintHeadStatePtr fromMap(const Json& map);
  // "PrintHeadState(moveHead: false, nozzles: 0, ...)"
  std::string toString() const;
};

// ---------------------------------------------------------------- printer

struct PrinterState {
  StyleStatePtr style{};
  MarkingStatePtr marking{};
  PrintHeadStatePtr printhead{};
  Int sensor1 = 0;
  Int sensor2 = 0;
  Int softwareVersion = 0;
  bool connected = false;         // the module answers
  bool powerPlaneActive = false;  // printing, cleaning and adjusting need it
  bool radiatorActive = false;
  bool moveHeadInOut = false;     // the arm was last sent out rather than in
  Int headHome = 0;               // not 0: the head is at home
  Int inkPressure = 0;            // raw ink-pressure sensor value

  struct Changes {
    StyleStatePtr style{};  // null keeps the record held
    MarkingStatePtr marking{};
    PrintHeadStatePtr printhead{};
    std::optional<Int> sensor1{}, sensor2{}, softwareVersion{};
    std::optional<bool> connected{}, powerPlaneActive{}, radiatorActive{}, moveHeadInOut{};
    std::optional<Int> headHome{}, inkPressure{};
  };
  PrinterStatePtr copyWith(const Changes& changes) const;

  Json toMap() const;
  std::string toJson() const;
  static PrinterStatePtr fromMap(const Json& map);
  std::string toString() const { return defaultTextForm("PrinterState"); }
};

// ---------------------------------------------------------------- persistence

// Ink level in percent: counter / capacity * 100, rounded half away from
// zero; 0 when the capacity is 0 or less.
Int inkLevelPercent(Int printCounter, Int capacity);

struct PersistenceState {
  bool autoIncrementId = false;
  Int printCounter = 400;                  // prints left in the cartridge
  Int inkCartridgeCapacityInPrints = 400;  // no action changes it
  Int inkCartridgeLevelInPercent = 100;
  std::vector<std::string> items{};          // the ID collection
  std::vector<std::string> subItems{};       // the subtitle of each ID
  bool showMoreSettings = false;
  std::vector<std::string> contractItems{};  // the contract collection
  std::optional<std::string> lastConnectedPort{};
  bool pressureSensorActive = false;
  bool passwordSuccess = false;
  Int moveHeadStepMs = 1000;  // 500..4000
  Int moveHeadCount = 3;      // 1..10

  // The two move-head values brought into their ranges.
  static Int clampMoveHeadStepMs(Int stepMs) { return std::clamp<Int>(stepMs, 500, 4000); }
  static Int clampMoveHeadCount(Int count) { return std::clamp<Int>(count, 1, 10); }

  // Every field but the capacity; none keeps a value.
  struct Changes {
    std::optional<bool> autoIncrementId{};
    std::optional<Int> printCounter{}, inkCartridgeLevelInPercent{};
    std::optional<std::vector<std::string>> items{}, subItems{};
    std::optional<bool> showMoreSettings{};
    std::optional<std::vector<std::string>> contractItems{};
    std::optional<std::string> lastConnectedPort{};
    std::optional<bool> pressureSensorActive{}, passwordSuccess{};
    std::optional<Int> moveHeadStepMs{}, moveHeadCount{};
  };
  PersistenceStatePtr copyWith(Changes changes) const;

  Json toMap() const;
  std::string toJson() const;
  static PersistenceStatePtr fromMap(const Json& map);
  std::string toString() const { return defaultTextForm("PersistenceState"); }
};

// ---------------------------------------------------------------- system

// The application's identity from the package information; replaced whole.
struct SystemState {
  std::string appName{};
  std::string packageName{};
  std::string version = "0.0.0";
  std::string buildNumber = "0";

  Json toMap() const;
  std::string toJson() const;
  static SystemStatePtr fromMap(const Json& map);
  // "SystemState(appName: a, packageName: p, version: 1.0.0, buildNumber: 7)"
  std::string toString() const;
};

// ---------------------------------------------------------------- log

struct LogEntry {
  std::string tag{};       // the contractor or contract text
  std::string message{};   // the marking ID
  shared_kernel::DateTime time{};  // local time of the key press

  friend bool operator==(const LogEntry&, const LogEntry&) = default;
};

// The on-screen log of hot-key prints, oldest first. Not saved.
struct LogState {
  std::vector<LogEntry> entries{};

  // The log of a fresh state: one "Init" entry stamped `now`.
  static LogStatePtr initial(shared_kernel::DateTime now);
  LogStatePtr copyWith(std::vector<LogEntry> entries) const;
};

// ---------------------------------------------------------------- connection

enum class PortConnectionState { closed, tryOpen, open };
enum class PortErrorState { none, failedToOpen, noResponse, moduleInBootloader, portNotAvailable, noSavedPort };

// "PortConnectionState.tryOpen", "PortErrorState.noSavedPort"
std::string toString(PortConnectionState value);
std::string toString(PortErrorState value);

// The serial port and what was read from the module over it. Not saved.
struct ComportConnectionState {
  serialport::PortInfoList availablePorts{};  // port name to its USB description, in listing order
  std::optional<std::string> userSelectedPort{};
  PortConnectionState portConnectionState = PortConnectionState::closed;
  PortErrorState portErrorState = PortErrorState::none;
  std::optional<communication::XbeeIdentity> xbee{};
  std::optional<communication::ModuleFirmware> moduleFirmware{};
  std::optional<communication::ModuleDiagnostics> moduleDiagnostics{};
  std::optional<communication::ModuleArmValve> moduleArmValve{};

  struct Changes {
    std::optional<serialport::PortInfoList> availablePorts{};
    std::optional<std::string> userSelectedPort{};
    std::optional<PortConnectionState> portConnectionState{};
    std::optional<PortErrorState> portErrorState{};
    std::optional<communication::XbeeIdentity> xbee{};
    std::optional<communication::ModuleFirmware> moduleFirmware{};
    std::optional<communication::ModuleDiagnostics> moduleDiagnostics{};
    std::optional<communication::ModuleArmValve> moduleArmValve{};
    // Empties the XBee identity and the three module values, whatever else
    // is given.
    bool clearXbee = false;
  };
  ComportConnectionStatePtr copyWith(Changes changes) const;
};

// ---------------------------------------------------------------- root

struct AppState {
  PrinterStatePtr printer{};
  PersistenceStatePtr persistenceState{};
  bool minimized = false;
  SystemStatePtr systemState{};
  LogStatePtr logState{};
  ComportConnectionStatePtr connectionState{};

  // The initial tree; the log's "Init" entry is stamped `now` (local time).
  static AppStatePtr initial(shared_kernel::DateTime now);

  struct Changes {
    PrinterStatePtr printer{};  // null keeps the record held
    PersistenceStatePtr persistenceState{};
    std::optional<bool> minimized{};
    SystemStatePtr systemState{};
    LogStatePtr logState{};
    ComportConnectionStatePtr connectionState{};
  };
  AppStatePtr copyWith(const Changes& changes) const;

  // The saved form: printer, persistenceState, minimized, systemState.
  Json toMap() const;
  // The saved form as compact JSON text.
  std::string toJson() const;
  // Builds a tree from a saved form. Throws SavedStateError naming the
  // first key that is missing or of the wrong type. What is not saved takes
  // its initial value; the log's "Init" entry is stamped `now`.
  static AppStatePtr fromMap(const Json& map, shared_kernel::DateTime now);

  // "AppState(printer: PrinterState, persistenceState: PersistenceState,
  // minimized: false, systemState: SystemState(...))"
  std::string toString() const;

  // Equal when the printer, persistence, system and connection records are
  // the same records and `minimized` is equal; the log takes no part.
  friend bool operator==(const AppState& a, const AppState& b);
  std::size_t hash() const;
};

// Equality of two trees held by pointer (the same pointer, or equal roots).
bool sameState(const AppStatePtr& a, const AppStatePtr& b);

}  // namespace app_state

template <>
struct std::hash<app_state::AppState> {
  std::size_t operator()(const app_state::AppState& state) const noexcept { return state.hash(); }
};
