/*
 * Converts a port plan to JSON and back and checks it against the installed pairs. Reading a plan
 * checks only its shape and stops at the first fault with an exception, whereas problems() judges
 * its meaning and collects what it finds, so a decoded plan still needs that second step. Both
 * problems() and isFinalPairEnd() work out the names after the set-up by one rule: the names given
 * in the plan, plus both ends of each installed pair that the plan neither changes nor removes.
 * The two must stay in step.
 */
#include "gps/mirror/port_plan.h"

#include <algorithm>
#include <cctype>
#include <set>
#include <stdexcept>

#include "gps/mirror/bounded_json.h"

namespace gps {

namespace {

// The cast to unsigned char is needed because toupper is undefined for negative values, which a
// plain char may hold.
std::string upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

nlohmann::ordered_json nameOrNull(const std::optional<std::string>& name) {
  return name ? nlohmann::ordered_json(*name) : nlohmann::ordered_json(nullptr);
}

// The result points into `installed`, so it is valid only while that vector lives and is not
// changed.
const Com0comPair* installedPair(const std::vector<Com0comPair>& installed, int index) {
  for (const auto& pair : installed)
    if (pair.index == index) return &pair;
  return nullptr;
}

bool contains(const std::vector<int>& list, int value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

}  // namespace

std::vector<std::string> PairSpec::givenNames() const {
  std::vector<std::string> names;
  if (a) names.push_back(upper(*a));
  if (b) names.push_back(upper(*b));
  return names;
}

nlohmann::ordered_json PairSpec::toJson() const {
  nlohmann::ordered_json json;
  // An absent index or name is written as null rather than left out, so the three keys are there
  // in each entry; decodePortPlan reads null back as absent.
  json["index"] = index ? nlohmann::ordered_json(*index) : nlohmann::ordered_json(nullptr);
  json["a"] = nameOrNull(a);
  json["b"] = nameOrNull(b);
  return json;
}

nlohmann::ordered_json MirrorOutputSpec::toJson() const {
  nlohmann::ordered_json json;
  json["readSide"] = readSide;
  json["label"] = label;
  return json;
}

nlohmann::ordered_json MirrorSpec::toJson() const {
  nlohmann::ordered_json json;
  json["source"] = source;
  json["baud"] = baud;
  // Set before the loop so that a mirror without outputs is written as [] and not as null, which
  // decodePortPlan would refuse.
  json["outputs"] = nlohmann::ordered_json::array();
  for (const auto& output : outputs) json["outputs"].push_back(output.toJson());
  return json;
}

std::string PlanProblem::toString() const {
  // Pair and name become empty texts when unset, so a kind that uses neither can leave both out.
  const std::string n = pair ? std::to_string(*pair) : std::string();
  const std::string text = name.value_or("");
  switch (kind) {
    case PlanProblemKind::pairMissing: return "pair " + n + " does not exist";
    case PlanProblemKind::pairChangedAndRemoved: return "pair " + n + " is both changed and removed";
    case PlanProblemKind::invalidName: return "\"" + text + "\" is not a usable port name";
    case PlanProblemKind::nameTwice: return text + " is used twice";
    case PlanProblemKind::noCopies: return "the mirror has no copies";
    case PlanProblemKind::readSideTwice: return text + " is chosen for two copies";
    case PlanProblemKind::readSideNoPair: return text + " is not one end of any pair";
    case PlanProblemKind::readsOwnCopy: return "the mirror cannot read from its own copy";
  }
  return {};
}

nlohmann::ordered_json PortPlan::toJson() const {
  nlohmann::ordered_json json;
  json["pairs"] = nlohmann::ordered_json::array();
  for (const auto& pair : pairs) json["pairs"].push_back(pair.toJson());
  json["remove"] = nlohmann::ordered_json::array();
  for (int index : remove) json["remove"].push_back(index);
  // The key has three states: an object sets the mirror, null turns it off, and no key leaves it
  // alone. If both members are set, the mirror wins and mirrorOff is not written.
  if (mirror) json["mirror"] = mirror->toJson();
  else if (mirrorOff) json["mirror"] = nullptr;
  return json;
}

// dump throws when a text in the plan is not valid UTF-8.
std::string PortPlan::encode() const { return toJson().dump(2); }

bool PortPlan::isFinalPairEnd(const std::string& name, const std::vector<Com0comPair>& installed) const {
  const std::string wanted = upper(name);
  // Only names written in the plan count for a planned pair. With ttyVP3 installed as end A of
  // pair 0 and a plan that gives that end ttyVP5, ttyVP5 is found and ttyVP3 is not.
  for (const auto& spec : pairs) {
    const auto given = spec.givenNames();
    if (std::find(given.begin(), given.end(), wanted) != given.end()) return true;
  }
  for (const auto& pair : installed) {
    // A spec without an index equals no number here, so a pair to create never hides an installed
    // one.
    const bool named = std::any_of(pairs.begin(), pairs.end(), [&](const auto& s) { return s.index == pair.index; });
    if (named || contains(remove, pair.index)) continue;
    if (upper(pair.a) == wanted || upper(pair.b) == wanted) return true;
  }
  return false;
}

std::vector<PlanProblem> PortPlan::problems(const std::vector<Com0comPair>& installed) const {
  std::vector<PlanProblem> out;
  std::vector<std::string> finalNames;
  for (const auto& spec : pairs) {
    // Stays null for a pair to create and for an unknown number; the name check below relies on
    // that.
    const Com0comPair* known = spec.index ? installedPair(installed, *spec.index) : nullptr;
    if (spec.index && !known) out.push_back({PlanProblemKind::pairMissing, spec.index, std::nullopt});
    if (spec.index && contains(remove, *spec.index))
      out.push_back({PlanProblemKind::pairChangedAndRemoved, spec.index, std::nullopt});
    for (const auto* name : {&spec.a, &spec.b}) {
      if (!*name) continue;
      const std::string wanted = upper(**name);
      // A name the pair already bears, at either end, is accepted even if isValidPortName would
      // refuse it, so keeping an existing name is not reported as a problem.
      const bool borne = known && (upper(known->a) == wanted || upper(known->b) == wanted);
      if (!borne && !isValidPortName(**name))
        out.push_back({PlanProblemKind::invalidName, std::nullopt, **name});
    }
    for (auto& name : spec.givenNames()) finalNames.push_back(std::move(name));
  }
  // Untouched pairs add both ends, hidden identifiers included, so a planned name that clashes
  // with one of them is caught below.
  for (const auto& pair : installed) {
    const bool named = std::any_of(pairs.begin(), pairs.end(), [&](const auto& s) { return s.index == pair.index; });
    if (named || contains(remove, pair.index)) continue;
    finalNames.push_back(upper(pair.a));
    finalNames.push_back(upper(pair.b));
  }
  // Each repeat is reported, so a name used three times gives two entries. The names are in upper
  // case by now, and the message shows them that way.
  std::set<std::string> met;
  for (const auto& name : finalNames)
    if (!met.insert(name).second) out.push_back({PlanProblemKind::nameTwice, std::nullopt, name});
  if (mirror) {
    if (mirror->outputs.empty()) out.push_back({PlanProblemKind::noCopies, std::nullopt, std::nullopt});
    std::set<std::string> readSides;
    for (const auto& output : mirror->outputs) {
      if (!readSides.insert(upper(output.readSide)).second)
        out.push_back({PlanProblemKind::readSideTwice, std::nullopt, output.readSide});
      if (!isFinalPairEnd(output.readSide, installed))
        out.push_back({PlanProblemKind::readSideNoPair, std::nullopt, output.readSide});
    }
    // Asked after the loop, once the set holds the read sides of all outputs.
    if (readSides.count(upper(mirror->source)))
      out.push_back({PlanProblemKind::readsOwnCopy, std::nullopt, std::nullopt});
  }
  return out;
}

PortPlan decodePortPlan(const std::string& text) {
  using std::invalid_argument;
  // Tested here as well as in parseBoundedJson so that an oversized plan gets its own message; the
  // parser's empty result can't tell too deep from not JSON.
  if (text.size() > kMirrorFileLimit) throw invalid_argument("the plan is larger than 64 KiB");
  // The default depth of 4 is just what a plan needs: the top object, "mirror", "outputs" and one
  // output. Another level in the format needs a higher limit.
  const auto json = parseBoundedJson(text);
  if (!json) throw invalid_argument("the plan is not JSON of the expected shape");
  if (!json->is_object()) throw invalid_argument("the plan is not a JSON object");
  auto name = [](const nlohmann::json& value, const char* what) -> std::optional<std::string> {
    if (value.is_null()) return std::nullopt;
    if (!value.is_string()) throw invalid_argument(std::string(what) + " is not a text or null");
    return value.get<std::string>();
  };
  // The number is read as long long and narrowed only after the range check. A value such as
  // 4294967296 is therefore refused instead of being cut to 0. A number with a fraction part, even
  // 5.0, is not an integer here.
  auto smallInt = [](const nlohmann::json& value, const char* what, long long low, long long high) {
    if (!value.is_number_integer()) throw invalid_argument(std::string(what) + " is not an integer");
    const auto n = value.get<long long>();
    if (n < low || n > high) throw invalid_argument(std::string(what) + " is out of range");
    return static_cast<int>(n);
  };
  PortPlan plan;
  const auto pairs = json->find("pairs");
  if (pairs == json->end() || !pairs->is_array()) throw invalid_argument("\"pairs\" is not a list");
  for (const auto& entry : *pairs) {
    if (!entry.is_object()) throw invalid_argument("an entry of \"pairs\" is not an object");
    PairSpec spec;
    // The contains test must come first, because operator[] on a const JSON object has no defined
    // result for a missing key.
    if (entry.contains("index") && !entry["index"].is_null())
      spec.index = smallInt(entry["index"], "a pair number", 0, kLastPairIndex);
    if (entry.contains("a")) spec.a = name(entry["a"], "a pair end's name");
    if (entry.contains("b")) spec.b = name(entry["b"], "a pair end's name");
    plan.pairs.push_back(std::move(spec));
  }
  const auto remove = json->find("remove");
  if (remove == json->end() || !remove->is_array()) throw invalid_argument("\"remove\" is not a list");
  for (const auto& index : *remove) plan.remove.push_back(smallInt(index, "a pair number to remove", 0, kLastPairIndex));
  const auto mirror = json->find("mirror");
  if (mirror != json->end()) {
    // Null and a missing key differ: only null sets mirrorOff.
    if (mirror->is_null()) {
      plan.mirrorOff = true;
    } else {
      if (!mirror->is_object()) throw invalid_argument("\"mirror\" is not an object or null");
      MirrorSpec spec;
      const auto source = mirror->find("source");
      if (source == mirror->end() || !source->is_string()) throw invalid_argument("the mirror's source is not a text");
      spec.source = source->get<std::string>();
      const auto baud = mirror->find("baud");
      if (baud == mirror->end()) throw invalid_argument("the mirror has no baud rate");
      spec.baud = smallInt(*baud, "the mirror's baud rate", 50, 4000000);
      const auto outputs = mirror->find("outputs");
      if (outputs == mirror->end() || !outputs->is_array()) throw invalid_argument("the mirror's outputs are not a list");
      for (const auto& output : *outputs) {
        // The order of the tests matters: each key is looked up only once the value is known to be
        // an object that holds it.
        if (!output.is_object() || !output.contains("readSide") || !output["readSide"].is_string() ||
            !output.contains("label") || !output["label"].is_string())
          throw invalid_argument("an output of the mirror is not a read side with a label");
        spec.outputs.push_back({output["readSide"].get<std::string>(), output["label"].get<std::string>()});
      }
      plan.mirror = std::move(spec);
    }
  }
  return plan;
}

}  // namespace gps
