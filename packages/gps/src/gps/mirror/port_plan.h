#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "gps/mirror/virtual_pairs.h"

namespace gps {

// One pair as it shall be after the set-up. No index: a pair to create; no
// name: the end stays (or becomes) hidden under its identifier.
struct PairSpec {
  std::optional<int> index;
  std::optional<std::string> a;
  std::optional<std::string> b;

  // The names given, a then b, in upper case.
  std::vector<std::string> givenNames() const;
  nlohmann::ordered_json toJson() const;
  friend bool operator==(const PairSpec&, const PairSpec&) = default;
};

// The labels the plan gives the copies; they do not follow the language.
inline constexpr const char* kMapProgramLabel = "Map program";
inline constexpr const char* kAppLabel = "Quorvane";

struct MirrorOutputSpec {
  std::string readSide;  // the named pair end a program reads
  std::string label;     // kMapProgramLabel or kAppLabel

  nlohmann::ordered_json toJson() const;
  friend bool operator==(const MirrorOutputSpec&, const MirrorOutputSpec&) = default;
};

struct MirrorSpec {
  std::string source;
  int baud = 4800;
  std::vector<MirrorOutputSpec> outputs;

  nlohmann::ordered_json toJson() const;
  friend bool operator==(const MirrorSpec&, const MirrorSpec&) = default;
};

enum class PlanProblemKind {
  pairMissing,
  pairChangedAndRemoved,
  invalidName,
  nameTwice,
  noCopies,
  readSideTwice,
  readSideNoPair,
  readsOwnCopy,
};

struct PlanProblem {
  PlanProblemKind kind = PlanProblemKind::pairMissing;
  std::optional<int> pair;
  std::optional<std::string> name;

  std::string toString() const;
  friend bool operator==(const PlanProblem&, const PlanProblem&) = default;
};

// What the set-up program is asked to do: the pairs as they shall be, the
// pairs to remove, and the mirror (none with mirrorOff: turn it off; none
// without: leave it).
struct PortPlan {
  std::vector<PairSpec> pairs;
  std::vector<int> remove;
  std::optional<MirrorSpec> mirror;
  bool mirrorOff = false;

  nlohmann::ordered_json toJson() const;
  // The plan.json text: two spaces per level, keys in the written order.
  std::string encode() const;
  // The plan's problems against the installed pairs, in rule order; empty
  // when the plan is sound. Names are compared ignoring case.
  std::vector<PlanProblem> problems(const std::vector<Com0comPair>& installed) const;
  // Whether `name` is an end of a pair after the set-up (ignoring case).
  bool isFinalPairEnd(const std::string& name, const std::vector<Com0comPair>& installed) const;

  friend bool operator==(const PortPlan&, const PortPlan&) = default;
};

// A plan.json text read back, checking size (64 KiB), nesting and every
// type; throws std::invalid_argument with a message for a person otherwise.
PortPlan decodePortPlan(const std::string& text);

}  // namespace gps
