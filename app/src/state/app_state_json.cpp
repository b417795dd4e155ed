// The saved form of the application state: nested JSON objects with the
// keys in a fixed order, written as compact text.

#include <limits>

#include "state/app_state.h"

namespace app_state {
namespace {

std::string compact(const Json& map) { return map.dump(-1, ' ', false, Json::error_handler_t::replace); }

// Reads one saved object, naming the path of the first key that is missing
// or of the wrong type.
class Reader {
 public:
  Reader(const Json& map, std::string path) : _map(map), _path(std::move(path)) {
    if (!_map.is_object()) fail(_path.empty() ? "the saved state" : _path, "expected an object");
  }

  Reader object(const char* key) const {
    const Json& value = required(key);
    if (!value.is_object()) fail(at(key), "expected an object");
    return Reader(value, at(key));
  }

  Int integer(const char* key) const { return asInteger(required(key), key); }

  std::optional<Int> optionalInteger(const char* key) const {
    const Json* value = find(key);
    if (!value) return std::nullopt;
    return asInteger(*value, key);
  }

  bool boolean(const char* key) const {
    const Json& value = required(key);
    if (!value.is_boolean()) fail(at(key), "expected a boolean");
    return value.get<bool>();
  }

  std::optional<bool> optionalBoolean(const char* key) const {
    const Json* value = find(key);
    if (!value) return std::nullopt;
    if (!value->is_boolean()) fail(at(key), "expected a boolean");
    return value->get<bool>();
  }

  std::string text(const char* key) const {
    const Json& value = required(key);
    if (!value.is_string()) fail(at(key), "expected a string");
    return value.get<std::string>();
  }

  std::optional<std::string> optionalText(const char* key) const {
    const Json* value = find(key);
    if (!value) return std::nullopt;
    if (!value->is_string()) fail(at(key), "expected a string");
    return value->get<std::string>();
  }

  std::vector<std::string> texts(const char* key) const {
    const Json& value = required(key);
    if (!value.is_array()) fail(at(key), "expected an array of strings");
    std::vector<std::string> result;
    result.reserve(value.size());
    for (const Json& entry : value) {
      if (!entry.is_string()) fail(at(key), "expected an array of strings");
      result.push_back(entry.get<std::string>());
    }
    return result;
  }

 private:
  [[noreturn]] static void fail(const std::string& path, const char* what) {
    throw SavedStateError(path + ": " + what);
  }

  std::string at(const char* key) const { return _path.empty() ? std::string(key) : _path + "." + key; }

  // The value of `key`; a missing key and null both count as absent.
  const Json* find(const char* key) const {
    const auto found = _map.find(key);
    if (found == _map.end() || found->is_null()) return nullptr;
    return &*found;
  }

  const Json& required(const char* key) const {
    const Json* value = find(key);
    if (!value) fail(at(key), "missing");
    return *value;
  }

  Int asInteger(const Json& value, const char* key) const {
    if (value.is_number_unsigned()) {
      if (value.get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<Int>::max())) {
        fail(at(key), "integer out of range");
      }
      return static_cast<Int>(value.get<std::uint64_t>());
    }
    if (!value.is_number_integer()) fail(at(key), "expected an integer");
    return value.get<Int>();
  }

  const Json& _map;
  std::string _path;
};

TextFormatPtr readTextFormat(const Reader& r) {
  auto format = std::make_shared<TextFormat>();
  format->font = r.integer("font");
  format->boldLevel = r.integer("boldLevel");
  format->pixelWidth = r.integer("pixelWidth");
  format->spaceWidth = r.integer("spaceWidth");
  format->columnWidth = r.integer("columnWidth");
  format->printSpeed = r.integer("printSpeed");
  format->tiltHead = r.integer("tiltHead");
  return format;
}

StyleStatePtr readStyle(const Reader& r) {
  auto style = std::make_shared<StyleState>();
  style->textFormat = readTextFormat(r.object("textFormat"));
  style->numberOfRows = r.integer("numberOfRows");
  return style;
}

MarkingStatePtr readMarking(const Reader& r) {
  auto marking = std::make_shared<MarkingState>();
  marking->id = r.text("id");
  marking->contractor = r.text("contractor");
  marking->logoName = r.optionalText("logoName").value_or("");
  marking->activeLogo = r.optionalBoolean("activeLogo").value_or(false);
  return marking;
}

PrintHeadStatePtr readPrintHead(const Reader& r) {
  auto head = std::make_shared<PrintHeadState>();
  head->moveHead = r.boolean("moveHead");
  head->nozzles = r.integer("nozzles");
  head->cleanOneTime = r.boolean("cleanOneTime");
  head->adjustNozzleOne = r.integer("adjustNozzleOne");
  head->adjustNozzleTwo = r.integer("adjustNozzleTwo");
  head->adjust = r.boolean("adjust");
  return head;
}

PrinterStatePtr readPrinter(const Reader& r) {
  auto printer = std::make_shared<PrinterState>();
  printer->style = readStyle(r.object("style"));
  printer->marking = readMarking(r.object("marking"));
  printer->printhead = readPrintHead(r.object("printhead"));
  printer->sensor1 = r.integer("sensor1");
  printer->sensor2 = r.integer("sensor2");
  printer->softwareVersion = r.integer("softwareVersion");
  printer->connected = r.boolean("connected");
  printer->powerPlaneActive = r.boolean("powerPlaneActive");
  printer->radiatorActive = r.boolean("radiatorActive");
  printer->moveHeadInOut = r.boolean("moveHeadInOut");
  printer->headHome = r.integer("headHome");
  printer->inkPressure = r.integer("inkPressure");
  return printer;
}

PersistenceStatePtr readPersistence(const Reader& r) {
  auto p = std::make_shared<PersistenceState>();
  p->autoIncrementId = r.boolean("autoIncrementId");
  p->printCounter = r.integer("printCounter");
  p->inkCartridgeCapacityInPrints = r.integer("inkCartridgeCapacityInPrints");
  p->inkCartridgeLevelInPercent = r.integer("inkCartridgeLevelInPercent");
  p->items = r.texts("items");
  p->subItems = r.texts("subItems");
  p->showMoreSettings = r.boolean("showMoreSettings");
  p->contractItems = r.texts("contractItems");
  p->lastConnectedPort = r.optionalText("lastConnectedPort");
  p->pressureSensorActive = r.boolean("pressureSensorActive");
  p->passwordSuccess = r.boolean("passwordSuccess");
  p->moveHeadStepMs =
      PersistenceState::clampMoveHeadStepMs(r.optionalInteger("moveHeadStepMs").value_or(p->moveHeadStepMs));
  p->moveHeadCount =
      PersistenceState::clampMoveHeadCount(r.optionalInteger("moveHeadCount").value_or(p->moveHeadCount));
  return p;
}

SystemStatePtr readSystem(const Reader& r) {
  auto s = std::make_shared<SystemState>();
  s->appName = r.text("appName");
  s->packageName = r.text("packageName");
  s->version = r.text("version");
  s->buildNumber = r.text("buildNumber");
  return s;
}

Json textList(const std::vector<std::string>& list) {
  Json array = Json::array();
  for (const auto& entry : list) array.push_back(entry);
  return array;
}

}  // namespace

Json TextFormat::toMap() const {
  return Json{{"font", font},
              {"boldLevel", boldLevel},
              {"pixelWidth", pixelWidth},
              {"spaceWidth", spaceWidth},
              {"columnWidth", columnWidth},
              {"printSpeed", printSpeed},
              {"tiltHead", tiltHead}};
}
std::string TextFormat::toJson() const { return compact(toMap()); }
TextFormatPtr TextFormat::fromMap(const Json& map) { return readTextFormat(Reader(map, "")); }

Json StyleState::toMap() const { return Json{{"textFormat", textFormat->toMap()}, {"numberOfRows", numberOfRows}}; }
std::string StyleState::toJson() const { return compact(toMap()); }
StyleStatePtr StyleState::fromMap(const Json& map) { return readStyle(Reader(map, "")); }

Json MarkingState::toMap() const {
  return Json{{"id", id}, {"contractor", contractor}, {"logoName", logoName}, {"activeLogo", activeLogo}};
}
std::string MarkingState::toJson() const { return compact(toMap()); }
MarkingStatePtr MarkingState::fromMap(const Json& map) { return readMarking(Reader(map, "")); }

Json PrintHeadState::toMap() const {
  return Json{{"moveHead", moveHead},
              {"nozzles", nozzles},
              {"cleanOneTime", cleanOneTime},
              {"adjustNozzleOne", adjustNozzleOne},
              {"adjustNozzleTwo", adjustNozzleTwo},
              {"adjust", adjust}};
}
std::string PrintHeadState::toJson() const { return compact(toMap()); }
PrintHeadStatePtr PrintHeadState::fromMap(const Json& map) { return readPrintHead(Reader(map, "")); }

Json PrinterState::toMap() const {
  return Json{{"style", style->toMap()},
              {"marking", marking->toMap()},
              {"printhead", printhead->toMap()},
              {"sensor1", sensor1},
              {"sensor2", sensor2},
              {"softwareVersion", softwareVersion},
              {"connected", connected},
              {"powerPlaneActive", powerPlaneActive},
              {"radiatorActive", radiatorActive},
              {"moveHeadInOut", moveHeadInOut},
              {"headHome", headHome},
              {"inkPressure", inkPressure}};
}
std::string PrinterState::toJson() const { return compact(toMap()); }
PrinterStatePtr PrinterState::fromMap(const Json& map) { return readPrinter(Reader(map, "")); }

Json PersistenceState::toMap() const {
  return Json{{"autoIncrementId", autoIncrementId},
              {"printCounter", printCounter},
              {"inkCartridgeCapacityInPrints", inkCartridgeCapacityInPrints},
              {"inkCartridgeLevelInPercent", inkCartridgeLevelInPercent},
              {"items", textList(items)},
              {"subItems", textList(subItems)},
              {"showMoreSettings", showMoreSettings},
              {"contractItems", textList(contractItems)},
              {"lastConnectedPort", lastConnectedPort ? Json(*lastConnectedPort) : Json(nullptr)},
              {"pressureSensorActive", pressureSensorActive},
              {"passwordSuccess", passwordSuccess},
              {"moveHeadStepMs", moveHeadStepMs},
              {"moveHeadCount", moveHeadCount}};
}
std::string PersistenceState::toJson() const { return compact(toMap()); }
PersistenceStatePtr PersistenceState::fromMap(const Json& map) { return readPersistence(Reader(map, "")); }

Json SystemState::toMap() const {
  return Json{{"appName", appName}, {"packageName", packageName}, {"version", version}, {"buildNumber", buildNumber}};
}
std::string SystemState::toJson() const { return compact(toMap()); }
SystemStatePtr SystemState::fromMap(const Json& map) { return readSystem(Reader(map, "")); }

Json AppState::toMap() const {
  return Json{{"printer", printer->toMap()},
              {"persistenceState", persistenceState->toMap()},
              {"minimized", minimized},
              {"systemState", systemState->toMap()}};
}
std::string AppState::toJson() const { return compact(toMap()); }

AppStatePtr AppState::fromMap(const Json& map, shared_kernel::DateTime now) {
  const Reader root(map, "");
  auto state = std::make_shared<AppState>();
  state->printer = readPrinter(root.object("printer"));
  state->persistenceState = readPersistence(root.object("persistenceState"));
  state->minimized = root.boolean("minimized");
  state->systemState = readSystem(root.object("systemState"));
  state->logState = LogState::initial(now);
  state->connectionState = std::make_shared<ComportConnectionState>();
  return state;
}

}  // namespace app_state
