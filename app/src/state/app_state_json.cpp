// The saved form of the application state: nested JSON objects with the
// keys in a fixed order, written as compact text.

#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "state/app_state.h"

namespace app_state {
namespace {

// The negative indent keeps the text on one line. The `replace` handler writes U+FFFD for bytes
// that are not valid UTF-8, where the default handler would throw, so a record holding such bytes
// can still be saved, though those bytes do not come back as they were.
std::string compact(const Json& map) { return map.dump(-1, ' ', false, Json::error_handler_t::replace); }

// Reads one saved object, naming the path of the first key that is missing
// or of the wrong type.
class Reader {
 public:
  // A Reader exists only over a JSON object. The path is empty only at the root, so an error there
  // has no key to name and speaks of "the saved state" instead.
  Reader(const Json& map, std::string path) : _map(map), _path(std::move(path)) {
    if (!_map.is_object()) fail(_path.empty() ? "the saved state" : _path, "expected an object");
  }

  // The child reads the same JSON in place and carries the longer path. Going from the root
  // through "printer" and "marking", a missing ID is reported as "printer.marking.id: missing".
  Reader object(const char* key) const {
    const Json& value = required(key);
    if (!value.is_object()) fail(at(key), "expected an object");
    return Reader(value, at(key));
  }

  Int integer(const char* key) const { return asInteger(required(key), key); }

  // Absent and null give none, but a value of another type still throws. The other optional
  // readers keep the same rule, so a damaged value is not taken for an old saved state.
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

  // One entry that is not a string rejects the whole list, and the error names the list's key, not
  // the entry's position. An empty array is valid and gives an empty list.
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
    // The pointer leads into the JSON itself, so it holds only while that JSON lives unchanged.
    const auto found = _map.find(key);
    if (found == _map.end() || found->is_null()) return nullptr;
    return &*found;
  }

  const Json& required(const char* key) const {
    const Json* value = find(key);
    if (!value) fail(at(key), "missing");
    return *value;
  }

  // The unsigned case comes first because the JSON library also counts unsigned numbers as
  // integers, and it parses numbers without a minus sign as unsigned. Without the range test, a
  // value above Int's maximum would change in the cast. A number with a fraction part, even 3.0,
  // is a float to the library and is refused.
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

  // Held by reference, not copied: the JSON must outlive the Reader and every Reader made from it
  // by object().
  const Json& _map;
  std::string _path;
};

// A field that older saved states may lack: read as its initial value when
// absent (then passed through `bound`, when given); always written.
template <typename T>
struct Defaulted {
  using Plain = std::remove_const_t<T>;
  // Refers to the record's own member, so a Defaulted passed by value still reads and writes the
  // record. T is const when the record is being written out.
  T& value;
  Plain (*bound)(Plain) = nullptr;
};
// Spelling the type through Defaulted<T> keeps `bound` out of template deduction, so T follows
// from the member alone, const or not, and `bound` may be left out.
template <typename T>
Defaulted<T> defaulted(T& value, typename Defaulted<T>::Plain (*bound)(typename Defaulted<T>::Plain) = nullptr) {
  return {value, bound};
}

// Each saved record's fields, in their saved order, listed once for both
// directions: `visit(key, member)` writes or reads one.
template <typename Record, typename Visit>
void visitFields(Record& r, Visit&& visit) {
  using Plain = std::remove_const_t<Record>;
  // Plain drops the const that a record has when it is written, so both directions take the same
  // branch. A new field is saved only once it is listed here. Unless it is wrapped in defaulted()
  // or is an optional text, saved states without its key stop loading with "missing".
  if constexpr (std::is_same_v<Plain, TextFormat>) {
    visit("font", r.font);
    visit("boldLevel", r.boldLevel);
    visit("pixelWidth", r.pixelWidth);
    visit("spaceWidth", r.spaceWidth);
    visit("columnWidth", r.columnWidth);
    visit("printSpeed", r.printSpeed);
    visit("tiltHead", r.tiltHead);
  } else if constexpr (std::is_same_v<Plain, StyleState>) {
    visit("textFormat", r.textFormat);
    visit("numberOfRows", r.numberOfRows);
  } else if constexpr (std::is_same_v<Plain, MarkingState>) {
    visit("id", r.id);
    visit("contractor", r.contractor);
    visit("logoName", defaulted(r.logoName));
    visit("activeLogo", defaulted(r.activeLogo));
  } else if constexpr (std::is_same_v<Plain, PrintHeadState>) {
    visit("moveHead", r.moveHead);
    visit("nozzles", r.nozzles);
    visit("cleanOneTime", r.cleanOneTime);
    visit("adjustNozzleOne", r.adjustNozzleOne);
    visit("adjustNozzleTwo", r.adjustNozzleTwo);
    visit("adjust", r.adjust);
  } else if constexpr (std::is_same_v<Plain, PrinterState>) {
    visit("style", r.style);
    visit("marking", r.marking);
    visit("printhead", r.printhead);
    visit("sensor1", r.sensor1);
    visit("sensor2", r.sensor2);
    visit("softwareVersion", r.softwareVersion);
    visit("connected", r.connected);
    visit("powerPlaneActive", r.powerPlaneActive);
    visit("radiatorActive", r.radiatorActive);
    visit("moveHeadInOut", r.moveHeadInOut);
    visit("headHome", r.headHome);
    visit("inkPressure", r.inkPressure);
  } else if constexpr (std::is_same_v<Plain, PersistenceState>) {
    visit("autoIncrementId", r.autoIncrementId);
    visit("printCounter", r.printCounter);
    visit("inkCartridgeCapacityInPrints", r.inkCartridgeCapacityInPrints);
    visit("inkCartridgeLevelInPercent", r.inkCartridgeLevelInPercent);
    visit("items", r.items);
    visit("subItems", r.subItems);
    visit("showMoreSettings", r.showMoreSettings);
    visit("contractItems", r.contractItems);
    visit("lastConnectedPort", r.lastConnectedPort);
    visit("pressureSensorActive", r.pressureSensorActive);
    visit("passwordSuccess", r.passwordSuccess);
    // The bound is applied on loading only, and also to a number that is present, so an
    // out-of-range value in a saved state is brought into range rather than refused. Writing puts
    // down the value as held.
    visit("moveHeadStepMs", defaulted(r.moveHeadStepMs, &PersistenceState::clampMoveHeadStepMs));
    visit("moveHeadCount", defaulted(r.moveHeadCount, &PersistenceState::clampMoveHeadCount));
  } else if constexpr (std::is_same_v<Plain, SystemState>) {
    visit("appName", r.appName);
    visit("packageName", r.packageName);
    visit("version", r.version);
    visit("buildNumber", r.buildNumber);
  } else {
    // A record type without a branch of its own stops the build here instead of being treated as
    // the root. The root's log and connection are left out of the list, and AppState::fromMap
    // supplies them.
    static_assert(std::is_same_v<Plain, AppState>);
    visit("printer", r.printer);
    visit("persistenceState", r.persistenceState);
    visit("minimized", r.minimized);
    visit("systemState", r.systemState);
  }
}

// Writes a record's fields into one object, in their order.
class Writer {
 public:
  explicit Writer(Json& map) : _map(map) {}

  template <typename T>
  void operator()(const char* key, const T& value) {
    _map[key] = saved(value);
  }
  // More specialised than the overload above, so wrapped fields come here and the value itself is
  // written, not the wrapper.
  template <typename T>
  void operator()(const char* key, Defaulted<T> field) {
    _map[key] = saved(field.value);
  }

 private:
  template <typename T>
  static Json saved(const T& value) {
    return Json(value);
  }
  // None is written as null, so the key is still there. Reader::find counts null as absent, which
  // turns it back into none on loading.
  static Json saved(const std::optional<std::string>& value) { return value ? Json(*value) : Json(nullptr); }
  // The record's own toMap leads back to savedForm, so nested records become nested objects. The
  // pointer must not be null.
  template <typename T>
  static Json saved(const std::shared_ptr<const T>& record) {
    return record->toMap();
  }

  Json& _map;
};

// Hands each listed field to a Writer. Because nested records come back through here, one call on
// the root writes the whole saved tree.
template <typename Record>
Json savedForm(const Record& record) {
  Json map = Json::object();
  visitFields(record, Writer(map));
  return map;
}

// Declared ahead because the two need each other: Loader calls it for nested records, and its body
// passes a Loader to visitFields.
template <typename Record>
std::shared_ptr<Record> loaded(const Reader& r);

// Reads a record's fields from one object, in their order.
class Loader {
 public:
  explicit Loader(const Reader& r) : _r(r) {}

  // The parameters are non-const references, so a member binds only to the overload of its own
  // type. A bool cannot slip into the integer reader, and a member type with no overload here does
  // not compile.
  void operator()(const char* key, Int& value) const { value = _r.integer(key); }
  void operator()(const char* key, bool& value) const { value = _r.boolean(key); }
  void operator()(const char* key, std::string& value) const { value = _r.text(key); }
  void operator()(const char* key, std::vector<std::string>& value) const { value = _r.texts(key); }
  void operator()(const char* key, std::optional<std::string>& value) const { value = _r.optionalText(key); }
  // Assigned only after the nested record has been read in full. An error further down leaves by
  // exception and carries the full path.
  template <typename T>
  void operator()(const char* key, std::shared_ptr<const T>& record) const {
    record = loaded<T>(_r.object(key));
  }
  // The fallback is the value the member already has, which in a freshly made record is its
  // initial one. This holds for the three Defaulted overloads.
  void operator()(const char* key, Defaulted<std::string> field) const {
    field.value = _r.optionalText(key).value_or(field.value);
  }
  void operator()(const char* key, Defaulted<bool> field) const {
    field.value = _r.optionalBoolean(key).value_or(field.value);
  }
  void operator()(const char* key, Defaulted<Int> field) const {
    field.value = _r.optionalInteger(key).value_or(field.value);
    // Runs after the fallback, so a default passes through the bound as well as a saved number
    // does.
    if (field.bound) field.value = field.bound(field.value);
  }

 private:
  const Reader& _r;
};

// Starts from a default-made record, which is what gives defaulted fields their initial values. If
// a field throws, the half-filled record is dropped and no caller sees it. The result is not
// const, so AppState::fromMap can complete the root before it is shared.
template <typename Record>
std::shared_ptr<Record> loaded(const Reader& r) {
  auto record = std::make_shared<Record>();
  visitFields(*record, Loader(r));
  return record;
}

}  // namespace

Json TextFormat::toMap() const { return savedForm(*this); }
std::string TextFormat::toJson() const { return compact(toMap()); }
// Read on its own, a record is the root of the path, so errors name keys relative to it. The same
// goes for the other records' fromMap below.
TextFormatPtr TextFormat::fromMap(const Json& map) { return loaded<TextFormat>(Reader(map, "")); }

Json StyleState::toMap() const { return savedForm(*this); }
std::string StyleState::toJson() const { return compact(toMap()); }
StyleStatePtr StyleState::fromMap(const Json& map) { return loaded<StyleState>(Reader(map, "")); }

Json MarkingState::toMap() const { return savedForm(*this); }
std::string MarkingState::toJson() const { return compact(toMap()); }
MarkingStatePtr MarkingState::fromMap(const Json& map) { return loaded<MarkingState>(Reader(map, "")); }

Json PrintHeadState::toMap() const { return savedForm(*this); }
std::string PrintHeadState::toJson() const { return compact(toMap()); }
PrintHeadStatePtr PrintHeadState::fromMap(const Json& map) { return loaded<PrintHeadState>(Reader(map, "")); }

Json PrinterState::toMap() const { return savedForm(*this); }
std::string PrinterState::toJson() const { return compact(toMap()); }
PrinterStatePtr PrinterState::fromMap(const Json& map) { return loaded<PrinterState>(Reader(map, "")); }

Json PersistenceState::toMap() const { return savedForm(*this); }
std::string PersistenceState::toJson() const { return compact(toMap()); }
PersistenceStatePtr PersistenceState::fromMap(const Json& map) { return loaded<PersistenceState>(Reader(map, "")); }

Json SystemState::toMap() const { return savedForm(*this); }
std::string SystemState::toJson() const { return compact(toMap()); }
SystemStatePtr SystemState::fromMap(const Json& map) { return loaded<SystemState>(Reader(map, "")); }

Json AppState::toMap() const { return savedForm(*this); }
std::string AppState::toJson() const { return compact(toMap()); }

AppStatePtr AppState::fromMap(const Json& map, shared_kernel::DateTime now) {
  auto state = loaded<AppState>(Reader(map, ""));
  // Neither of these is in the saved form, so both pointers would stay null. They are set while
  // the tree is still modifiable; the return type then makes it const.
  state->logState = LogState::initial(now);
  state->connectionState = std::make_shared<ComportConnectionState>();
  return state;
}

}  // namespace app_state
