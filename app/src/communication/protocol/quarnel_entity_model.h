/*
 * Describes which values the printer module has and carries single readings of them. A
 * SystemEntity is the static description, whose variant tells whether the value is a ranged
 * number, a choice from a list, a text or nothing at all. An EntityValue is one number tagged with
 * an entity's id, and EntityId gives those ids names in code. An id leads from a value back to its
 * description through QuarnelEntityModel::byId.
 */
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "shared_kernel/text_form.h"

namespace communication {

// The kinds of an entity's value.
struct NumericValue {
  // The range is descriptive: constructing an EntityValue does not compare its number with these
  // bounds.
  std::int64_t min = 0;
  std::int64_t max = 0;
  friend bool operator==(const NumericValue&, const NumericValue&) = default;
};
struct EnumValue {
  // Maps the number to its label, such as 0 to "Home" and 1 to "Cutting" for swordHome.
  std::map<std::int64_t, std::string> map;  // ascending by value
  friend bool operator==(const EnumValue&, const EnumValue&) = default;
};
struct StringValue {
  friend bool operator==(const StringValue&, const StringValue&) = default;
};
// For an entity that is a bare action, such as systemReset. The defaulted comparison makes two of
// these always equal.
struct EmptyValue {
  friend bool operator==(const EmptyValue&, const EmptyValue&) = default;
};
using TypedValue = std::variant<NumericValue, EnumValue, StringValue, EmptyValue>;

// The module's entities by their ids.
enum class EntityId : int {
  // These numbers have to agree with the id column of the catalogue, since byId compares against
  // that column; nothing ties the two together at compile time.
  epochTime = 0,
  text = 1,
  pixelWidth = 2,
  columnWidth = 3,
  realCutTime = 4,
  boldLevel = 5,
  fontType = 6,
  spaceWidth = 7,
  softwareVersion = 8,
  powerPlane = 9,
  tiltHead = 10,
  adjustNozzles = 11,
  nozzlesToAdjust = 12,
  print = 13,
  armPosition = 14,
  moveArm = 15,
  cleanNozzlesOption = 16,
  cleanNozzles = 17,
  swordHome = 18,
  tiltUp = 19,
  sensor1 = 20,
  sensor2 = 21,
  systemReset = 22,
  radiatorActive = 23,
  pressureSensor = 24,
};
constexpr int id(EntityId entity) { return static_cast<int>(entity); }

// One module value ("entity").
struct SystemEntity {
  int id = 0;
  std::string name;
  // Default construction picks the first alternative, a NumericValue from 0 to 0.
  TypedValue valueType;
  friend bool operator==(const SystemEntity&, const SystemEntity&) = default;
};

// One integer value of one entity, as carried to and from the printer state.
struct EntityValue {
  int id = 0;
  std::int64_t value = 0;

  EntityValue() = default;
  EntityValue(int id, std::int64_t value) : id(id), value(value) {}
  // Inside the class the member id hides the free function of the same name, so the call needs its
  // namespace.
  EntityValue(EntityId entity, std::int64_t value) : id(communication::id(entity)), value(value) {}
  // Unchecked cast: an id outside 0 to 24 yields an EntityId that matches no enumerator, so a
  // switch over it needs a default path.
  EntityId entity() const { return static_cast<EntityId>(id); }

  friend bool operator==(const EntityValue&, const EntityValue&) = default;
  // Built from the same two fields that equality compares, so equal values hash alike.
  std::size_t hash() const { return shared_kernel::hashRecord("EntityValue", id, value); }
  std::string toString() const { return shared_kernel::TextForm("EntityValue").field("id", id).field("value", value).str(); }
};

// The catalogue of the module's 25 entities.
struct QuarnelEntityModel {
  // The accessors return references into one shared table that lives as long as the program.
  static const SystemEntity& softwareVersion();
  static const SystemEntity& powerPlane();
  static const SystemEntity& epochTime();
  static const SystemEntity& textToPrint();
  static const SystemEntity& pixelWidth();
  static const SystemEntity& columnWidth();
  static const SystemEntity& realCutTime();
  static const SystemEntity& boldLevel();
  static const SystemEntity& spaceWidth();
  static const SystemEntity& fontType();
  static const SystemEntity& swordHome();
  static const SystemEntity& tiltUp();
  static const SystemEntity& tiltHead();
  static const SystemEntity& nozzlesToAdjust();
  static const SystemEntity& adjustNozzles();
  static const SystemEntity& armPosition();
  static const SystemEntity& moveArmAction();
  static const SystemEntity& printAction();
  static const SystemEntity& cleanNozzlesOption();
  static const SystemEntity& cleanNozzlesAction();
  static const SystemEntity& systemReset();
  static const SystemEntity& sensor1();
  static const SystemEntity& sensor2();
  static const SystemEntity& radiatorActive();
  static const SystemEntity& pressureSensor();

  // All definitions, in catalogue order (not the order of the ids).
  static const std::vector<SystemEntity>& entities();
  // Gives a copy, or nothing when no entity has this id; callers must test the result before use.
  static std::optional<SystemEntity> byId(int id);
};

}  // namespace communication

SHARED_KERNEL_STD_HASH(communication::EntityValue);
