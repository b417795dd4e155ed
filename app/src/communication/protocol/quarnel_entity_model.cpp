/*
 * Holds the fixed table that describes the module's values: id, name and the kind or range of
 * value each takes. The table is built once, on first use, and everything else reads from it. The
 * named accessors pick a row by its position, while byId searches by the id stored in the row. The
 * two numberings differ, so row order and accessor indexes have to be changed together.
 */
#include "communication/protocol/quarnel_entity_model.h"

namespace communication {
namespace {

// Builds an enumeration whose labels are the numbers themselves, both ends included. Entries
// already in the given map win, because emplace does not replace a key: numbered(1, 16, {{0,
// "All"}}) yields "All" for 0 and then "1" to "16".
EnumValue numbered(int from, int to, std::map<std::int64_t, std::string> map = {}) {
  for (int i = from; i <= to; ++i) map.emplace(i, std::to_string(i));
  return {std::move(map)};
}

// The function-local static is initialised on the first call and lives until the program ends, so
// the references handed out by the accessors stay valid and may be kept.
const std::vector<SystemEntity>& catalogue() {
  static const std::vector<SystemEntity> all{
      {8, "softwareVersion", NumericValue{0, 65535}},
      {9, "powerPlane", NumericValue{0, 1}},
      {0, "epochTime", NumericValue{0, 4294967295LL}},
      {1, "text", StringValue{}},
      {2, "pixelWidth", NumericValue{100, 4000}},
      {3, "columnWidth", NumericValue{300, 10000}},
      {4, "realCutTime", NumericValue{200, 5000}},
      {5, "boldLevel", NumericValue{0, 10}},
      {7, "spaceWidth", NumericValue{1, 10}},
      {6, "fontType", NumericValue{1, 3}},
      {18, "swordHome", EnumValue{{{0, "Home"}, {1, "Cutting"}}}},
      {19, "tiltUp", EnumValue{{{0, "Down"}, {1, "Up"}}}},
      {10, "tiltHead", NumericValue{0, 3}},
      {12, "nozzlesToAdjust", numbered(0, 16)},
      {11, "adjustNozzles", NumericValue{0, 1}},
      {14, "Arm position", NumericValue{0, 1}},
      {15, "Move arm", EnumValue{{{0, "Home"}, {1, "End"}}}},
      {13, "print", StringValue{}},
      {16, "clean Options", EnumValue{{{0, "Without movement"}, {1, "With movement"}}}},
      {17, "cleanNozzles", numbered(1, 16, {{0, "All"}})},
      {22, "systemReset", EmptyValue{}},
      {20, "sensor1", NumericValue{0, 255}},
      {21, "sensor2", NumericValue{0, 255}},
      {23, "radiatorActive", NumericValue{0, 1}},
      {24, "pressureSensor", NumericValue{0, 5000000}},
  };
  return all;
}

// Takes a row position, not an entity id, and does not check it: position 0 is softwareVersion,
// whose id is 8.
const SystemEntity& at(std::size_t index) { return catalogue()[index]; }

}  // namespace

// Each index below is the row's place in the table above. A row inserted in the middle shifts all
// later ones, so new rows are simplest to add at the end.
const SystemEntity& QuarnelEntityModel::softwareVersion() { return at(0); }
const SystemEntity& QuarnelEntityModel::powerPlane() { return at(1); }
const SystemEntity& QuarnelEntityModel::epochTime() { return at(2); }
const SystemEntity& QuarnelEntityModel::textToPrint() { return at(3); }
const SystemEntity& QuarnelEntityModel::pixelWidth() { return at(4); }
const SystemEntity& QuarnelEntityModel::columnWidth() { return at(5); }
const SystemEntity& QuarnelEntityModel::realCutTime() { return at(6); }
const SystemEntity& QuarnelEntityModel::boldLevel() { return at(7); }
const SystemEntity& QuarnelEntityModel::spaceWidth() { return at(8); }
// Position 9 although the id is 6: the fontType row stands after spaceWidth, whose id is 7.
const SystemEntity& QuarnelEntityModel::fontType() { return at(9); }
const SystemEntity& QuarnelEntityModel::swordHome() { return at(10); }
const SystemEntity& QuarnelEntityModel::tiltUp() { return at(11); }
const SystemEntity& QuarnelEntityModel::tiltHead() { return at(12); }
const SystemEntity& QuarnelEntityModel::nozzlesToAdjust() { return at(13); }
const SystemEntity& QuarnelEntityModel::adjustNozzles() { return at(14); }
const SystemEntity& QuarnelEntityModel::armPosition() { return at(15); }
const SystemEntity& QuarnelEntityModel::moveArmAction() { return at(16); }
const SystemEntity& QuarnelEntityModel::printAction() { return at(17); }
const SystemEntity& QuarnelEntityModel::cleanNozzlesOption() { return at(18); }
const SystemEntity& QuarnelEntityModel::cleanNozzlesAction() { return at(19); }
const SystemEntity& QuarnelEntityModel::systemReset() { return at(20); }
const SystemEntity& QuarnelEntityModel::sensor1() { return at(21); }
const SystemEntity& QuarnelEntityModel::sensor2() { return at(22); }
const SystemEntity& QuarnelEntityModel::radiatorActive() { return at(23); }
const SystemEntity& QuarnelEntityModel::pressureSensor() { return at(24); }

const std::vector<SystemEntity>& QuarnelEntityModel::entities() { return catalogue(); }

// Linear search over the ids. Returns a copy of the row, label map included, or nothing for an id
// outside 0 to 24.
std::optional<SystemEntity> QuarnelEntityModel::byId(int id) {
  for (const auto& e : catalogue()) {
    if (e.id == id) return e;
  }
  return std::nullopt;
}

}  // namespace communication
