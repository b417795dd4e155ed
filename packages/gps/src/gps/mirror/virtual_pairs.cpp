/*
 * Handles the names, folders and stored list of virtual port pairs, and reads pairs out of Windows
 * tool output. On the Linux path, readInstalledPairs loads the pair list through the size and
 * depth limits, linkedPortPaths keeps the ends whose links work, and virtualPortsToList adds those
 * not listed yet. On the Windows path, registry text becomes a map from identifier to name, the
 * map becomes pairs, and installedPairs filters them by the pair numbers a probe reported. The
 * functions share no changing state beyond the environment and the files.
 */
#include "gps/mirror/virtual_pairs.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <regex>
#include <system_error>

#include <nlohmann/json.hpp>

#include "gps/mirror/bounded_json.h"

namespace gps {

namespace {

std::string upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

std::string trim(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r\n\f\v");
  if (first == std::string::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n\f\v");
  return text.substr(first, last - first + 1);
}

// Splits at line feeds and drops one carriage return before each, so both line end styles work.
// Text that ends in a line feed gives a last empty line, and empty text gives one empty line.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (true) {
    const auto end = text.find('\n', start);
    std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    out.push_back(std::move(line));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return out;
}

std::optional<int> readInt(const std::string& text) {
  // Nine characters at most, sign included, keep the value at or below 999999999, which fits a
  // 32-bit int, so the sum below can't overflow.
  if (text.empty() || text.size() > 9) return std::nullopt;
  std::size_t i = 0;
  bool negative = false;
  if (text[0] == '-' || text[0] == '+') {
    negative = text[0] == '-';
    i = 1;
  }
  // A sign alone is not a number.
  if (i == text.size()) return std::nullopt;
  int value = 0;
  for (; i < text.size(); ++i) {
    if (!std::isdigit(static_cast<unsigned char>(text[i]))) return std::nullopt;
    value = value * 10 + (text[i] - '0');
  }
  return negative ? -value : value;
}

const std::regex& virtualNumberPattern() {
  // The limit of nine digits lets callers pass the match to std::stoi without overflow. Unlike
  // isValidPortName, this pattern takes zero and leading zeros.
  static const std::regex pattern(std::string("^") + kVirtualPortPrefix + "(\\d{1,9})$", std::regex::icase);
  return pattern;
}

}  // namespace

// ------------------------------------------------------------ Linux naming

std::string virtualPortName(int number) { return kVirtualPortPrefix + std::to_string(number); }

bool isValidPortName(const std::string& name) {
  // "ttyVP7" and "ttyVP999" match; "ttyVP0", "ttyVP07" and "ttyVP1000" do not. Identifiers match
  // too, so callers that want a real port name also ask isEndIdentifier.
  static const std::regex pattern(std::string("^(") + kVirtualPortPrefix + "[1-9]\\d{0,2}|CNC[AB]\\d+)$",
                                  std::regex::icase);
  return std::regex_match(name, pattern);
}

bool isEndIdentifier(const std::string& name) {
  static const std::regex pattern("^CNC[AB]\\d+$", std::regex::icase);
  return std::regex_match(name, pattern);
}

std::string portBaseName(const std::string& port) {
  const auto slash = port.rfind('/');
  return slash == std::string::npos ? port : port.substr(slash + 1);
}

std::set<int> virtualPortNumbers(const std::vector<std::string>& names) {
  std::set<int> numbers;
  for (const auto& name : names) {
    std::smatch match;
    const std::string base = portBaseName(name);
    if (std::regex_match(base, match, virtualNumberPattern())) numbers.insert(std::stoi(match[1].str()));
  }
  return numbers;
}

std::vector<PortStatusEntry> portStatuses(const std::vector<std::string>& pairNames,
                                          const std::vector<std::string>& listedPorts,
                                          const std::set<int>& reserved) {
  const auto ours = virtualPortNumbers(pairNames);
  const auto listed = virtualPortNumbers(listedPorts);
  std::vector<PortStatusEntry> out;
  for (int n = kFirstVirtualPort; n <= kLastVirtualPort; ++n) {
    PortStatus status = PortStatus::free;
    // The pairs are asked first because their links may also appear among the listed ports; the
    // other way round, our own ports would show as in use.
    if (ours.count(n)) status = PortStatus::ours;
    else if (listed.count(n)) status = PortStatus::inUse;
    else if (reserved.count(n)) status = PortStatus::reserved;
    out.push_back({virtualPortName(n), status});
  }
  return out;
}

bool portNameLess(const std::string& left, const std::string& right) {
  auto number = [](const std::string& name) -> std::optional<int> {
    std::smatch match;
    if (std::regex_match(name, match, virtualNumberPattern())) return std::stoi(match[1].str());
    return std::nullopt;
  };
  const auto l = number(left);
  const auto r = number(right);
  // Names with the same number, such as "ttyVP5" and "ttyVP05", rank as equal: neither is less.
  if (l && r) return *l < *r;
  return left < right;
}

// -------------------------------------------------- machine-wide folders

std::filesystem::path mirrorMachineFolder() {
  const char* programData = std::getenv("ProgramData");
  const std::string base = programData ? programData : "/etc";
  return std::filesystem::path(base + "/quarnel");
}

std::filesystem::path pairListPath() { return mirrorMachineFolder() / "virtual_pairs.json"; }

std::filesystem::path deviceFolder() {
  const char* folder = std::getenv("BRANNOC_DEVICE_DIR");
  // An empty variable counts as unset.
  return std::filesystem::path(folder && *folder ? folder : "/dev");
}

std::string portPathFor(const std::string& name, const std::filesystem::path& devices) {
  // An identifier is returned unchanged, since a hidden end has no link in the device folder.
  if (name.find('/') == std::string::npos && isValidPortName(name) && !isEndIdentifier(name))
    return (devices / name).string();
  return name;
}

std::string portDisplayName(const std::string& port, const std::filesystem::path& devices) {
  const std::filesystem::path path(port);
  // The folders are compared as written, without resolving links or "..", so the port must be
  // spelled with the same folder text as `devices`.
  if (path.has_parent_path() && path.parent_path() == devices) {
    const std::string base = portBaseName(port);
    if (isValidPortName(base) && !isEndIdentifier(base)) return base;
  }
  return port;
}

// -------------------------------------------------------------- pair list

std::string encodePairList(const std::vector<Com0comPair>& pairs) {
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const auto& pair : pairs) {
    nlohmann::ordered_json entry;
    entry["index"] = pair.index;
    // A hidden end is stored as null, and decodePairList turns null back into the identifier.
    entry["a"] = upper(pair.a) == pair.aId() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(pair.a);
    entry["b"] = upper(pair.b) == pair.bId() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(pair.b);
    list.push_back(std::move(entry));
  }
  nlohmann::ordered_json top;
  top["pairs"] = std::move(list);
  return top.dump(2) + "\n";
}

// One bad entry rejects the whole list; no partial result is returned.
std::optional<std::vector<Com0comPair>> decodePairList(const std::string& text) {
  const auto json = parseBoundedJson(text);
  if (!json || !json->is_object()) return std::nullopt;
  const auto found = json->find("pairs");
  if (found == json->end() || !found->is_array()) return std::nullopt;
  std::vector<Com0comPair> pairs;
  std::set<int> seen;
  for (const auto& entry : *found) {
    if (!entry.is_object()) return std::nullopt;
    const auto index = entry.find("index");
    if (index == entry.end() || !index->is_number_integer()) return std::nullopt;
    const auto n = index->get<long long>();
    // The range test comes before the cast, so a huge number can't be narrowed into a valid one. A
    // failed insert means the pair number came twice.
    if (n < 0 || n > kLastPairIndex || !seen.insert(static_cast<int>(n)).second) return std::nullopt;
    Com0comPair pair{static_cast<int>(n), {}, {}};
    // A hidden end gives its identifier and an unusable one gives none, so none always means
    // failure. For end B of pair 2, null and "cncb2" both give "CNCB2", "ttyVP7" is kept, and
    // "CNCB3" is refused.
    auto end = [&](const char* key, const std::string& id) -> std::optional<std::string> {
      const auto value = entry.find(key);
      if (value == entry.end() || value->is_null()) return id;
      if (!value->is_string()) return std::nullopt;
      const auto name = value->get<std::string>();
      if (!isValidPortName(name)) return std::nullopt;
      // An identifier other than the end's own would name another pair's end.
      if (isEndIdentifier(name) && upper(name) != id) return std::nullopt;
      return isEndIdentifier(name) ? id : name;
    };
    const auto a = end("a", pair.aId());
    const auto b = end("b", pair.bId());
    if (!a || !b) return std::nullopt;
    pair.a = *a;
    pair.b = *b;
    pairs.push_back(std::move(pair));
  }
  // The file may hold the pairs in another order; InstalledPairs promises ascending numbers.
  std::sort(pairs.begin(), pairs.end(), [](const auto& l, const auto& r) { return l.index < r.index; });
  return pairs;
}

InstalledPairs readInstalledPairs(const std::filesystem::path& file) {
  InstalledPairs out;
  // The handler covers the read as well as the decoding, since both allocate memory and may throw.
  try {
    if (const auto text = readBoundedFile(file)) {
      if (auto pairs = decodePairList(*text)) out.pairs = std::move(*pairs);
    }
  } catch (const std::exception&) {
    // Unreadable: no pairs.
  }
  return out;
}

std::vector<std::string> linkedPortPaths(const std::vector<Com0comPair>& pairs,
                                         const std::filesystem::path& devices) {
  std::vector<std::string> out;
  for (const auto& pair : pairs) {
    for (const auto* name : {&pair.a, &pair.b}) {
      if (isEndIdentifier(*name)) continue;
      std::error_code error;
      const auto link = devices / *name;
      // symlink_status looks at the link itself and exists follows it, so a plain file and a link
      // whose target is gone are both left out. The error_code forms keep a file system error from
      // throwing.
      if (std::filesystem::is_symlink(std::filesystem::symlink_status(link, error)) &&
          std::filesystem::exists(link, error))
        out.push_back(link.string());
    }
  }
  return out;
}

std::vector<std::string> virtualPortsToList(const std::vector<std::string>& listed) {
  std::vector<std::string> out;
  for (auto& path : linkedPortPaths(readInstalledPairs().pairs))
    if (std::find(listed.begin(), listed.end(), path) == listed.end()) out.push_back(std::move(path));
  return out;
}

// ------------------------------------------ Windows text readers (pure)

std::vector<Com0comPair> com0comPairsFromRegQuery(const std::string& text) {
  // A line that starts with HKEY_ opens a key, and the value lines after it belong to that key
  // until the next one. Names are collected first and corrected afterwards, so the order of the
  // values doesn't matter.
  static const std::regex keyPattern(R"(\\(CNC[AB]\d+)\s*$)", std::regex::icase);
  static const std::regex valuePattern(R"(^\s+(\w+)\s+REG_\w+\s+(.*)$)");
  std::map<std::string, std::string> names;
  std::map<std::string, std::string> assigned;
  std::optional<std::string> current;
  for (const auto& line : lines(text)) {
    if (line.rfind("HKEY_", 0) == 0) {
      std::smatch match;
      const std::string trimmed = trim(line);
      if (std::regex_search(trimmed, match, keyPattern)) {
        current = upper(match[1].str());
        // An end starts out under its own identifier, so one without a usable PortName counts as
        // hidden. The test keeps a name already found if the key turns up again.
        if (!names.count(*current)) names[*current] = *current;
      } else {
        // Without this, values of an unrelated key would be credited to the end before it.
        current.reset();
      }
      continue;
    }
    if (!current) continue;
    std::smatch match;
    if (!std::regex_match(line, match, valuePattern)) continue;
    const std::string value = [&] {
      std::string v = match[1].str();
      for (char& c : v) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      return v;
    }();
    const std::string data = trim(match[2].str());
    // An empty PortName or "-" leaves the identifier in place.
    if (value == "portname" && !data.empty() && data != "-") names[*current] = data;
    else if (value == "realportname" && !data.empty()) assigned[*current] = data;
  }
  for (const auto& [id, name] : assigned) {
    const auto it = names.find(id);
    const std::string known = it == names.end() ? std::string() : it->second;
    // A '#' in the name marks it as a placeholder for the assigned one: "COM#" with RealPortName
    // "COM7" becomes "COM7". A PortName without '#' wins over RealPortName.
    if (known.find('#') != std::string::npos) names[id] = name;
  }
  return com0comPairsFromNames(names);
}

// Joins the entries CNCA n and CNCB n into pair n and drops an end without its partner. The keys
// must be in upper case, as com0comPairsFromRegQuery makes them.
std::vector<Com0comPair> com0comPairsFromNames(const std::map<std::string, std::string>& names) {
  static const std::regex endA(R"(^CNCA(\d+)$)");
  std::vector<Com0comPair> pairs;
  for (const auto& [id, name] : names) {
    std::smatch match;
    if (!std::regex_match(id, match, endA)) continue;
    const auto n = readInt(match[1].str());
    if (!n) continue;
    const auto b = names.find("CNCB" + std::to_string(*n));
    if (b == names.end()) continue;
    pairs.push_back({*n, name, b->second});
  }
  std::sort(pairs.begin(), pairs.end(), [](const auto& l, const auto& r) { return l.index < r.index; });
  return pairs;
}

std::vector<Com0comPair> installedPairs(const std::vector<Com0comPair>& pairs,
                                        const std::optional<std::set<int>>& buses) {
  // No set means the pair numbers are unknown, so the pairs pass unfiltered; an empty set means
  // that none is installed and removes them all.
  if (!buses) return pairs;
  std::vector<Com0comPair> out;
  for (const auto& pair : pairs)
    if (buses->count(pair.index)) out.push_back(pair);
  return out;
}

Com0comProbe com0comProbeFrom(const std::string& text) {
  std::vector<std::string> trimmed;
  for (const auto& line : lines(text)) trimmed.push_back(trim(line));
  // Without a DONE line the output is taken as incomplete and nothing in it is used. The empty
  // probe then makes installedPairs keep all pairs.
  if (std::find(trimmed.begin(), trimmed.end(), "DONE") == trimmed.end()) return {};
  std::set<int> buses;
  std::optional<int> problem;
  int devices = 0;
  for (const auto& line : trimmed) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (true) {
      const auto bar = line.find('|', start);
      // Empty fields are kept and there is at least one part, so parts[0] exists even for an empty
      // line.
      parts.push_back(line.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
      if (bar == std::string::npos) break;
      start = bar + 1;
    }
    if (parts[0] == "BUS" && parts.size() >= 2) {
      if (const auto n = readInt(parts[1])) buses.insert(*n);
    } else if (parts[0] == "DEV" && parts.size() >= 3) {
      ++devices;
      // The first device that is not OK decides. An unreadable code becomes 0, so the problem is
      // still reported.
      if (parts[1] != "OK" && !problem) problem = readInt(parts[2]).value_or(0);
    }
  }
  Com0comProbe probe;
  probe.driverProblem = problem;
  // Devices without a single pair number leave `buses` unset, meaning unknown. With no devices
  // either, the empty set is stored and means that there are no pairs.
  if (!(buses.empty() && devices > 0)) probe.buses = std::move(buses);
  return probe;
}

std::set<int> reservedComNumbers(const std::string& text) {
  static const std::regex pattern(R"(ComDB\s+REG_BINARY\s+([0-9A-Fa-f]*))");
  std::smatch match;
  if (!std::regex_search(text, match, pattern)) return {};
  const std::string digits = match[1].str();
  std::set<int> reserved;
  // Two digits form a byte, and a leftover odd digit is ignored. Adding 1 on the left instead of
  // subtracting on the right keeps an empty text from wrapping the unsigned size.
  for (std::size_t k = 0; 2 * k + 1 < digits.size(); ++k) {
    const int byte = std::stoi(digits.substr(2 * k, 2), nullptr, 16);
    // Bit 0 of the first byte stands for port 1. The digits "0580" give 1 and 3 from 05, and 8 + 7
    // + 1 = 16 from 80.
    for (int bit = 0; bit < 8; ++bit)
      if (byte & (1 << bit)) reserved.insert(static_cast<int>(8 * k) + bit + 1);
  }
  return reserved;
}

}  // namespace gps
