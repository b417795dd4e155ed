#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace gps {

// A virtual port pair: two ends joined so that what is written into one
// comes out of the other. The ends have the fixed identifiers "CNCA" + n and
// "CNCB" + n; an end either carries a port name (a link in the device folder
// under which programs open it) or keeps its identifier (a hidden end, the
// one the mirror writes into).
struct Com0comPair {
  int index = 0;
  std::string a;  // end A's port name, or its identifier when hidden
  std::string b;

  std::string aId() const { return "CNCA" + std::to_string(index); }
  std::string bId() const { return "CNCB" + std::to_string(index); }
  friend bool operator==(const Com0comPair&, const Com0comPair&) = default;
  std::string toString() const {
    return "Com0comPair(" + std::to_string(index) + ": " + a + " <-> " + b + ")";
  }
};

// What the device probe of the Windows form learnt.
struct Com0comProbe {
  std::optional<std::set<int>> buses;  // none: devices seen, no pair numbers
  std::optional<int> driverProblem;
  friend bool operator==(const Com0comProbe&, const Com0comProbe&) = default;
};

struct InstalledPairs {
  std::optional<int> driverProblem;  // always none on Linux: there is no driver
  std::vector<Com0comPair> pairs;    // by pair number ascending
  friend bool operator==(const InstalledPairs&, const InstalledPairs&) = default;
};

enum class PortStatus { free, ours, inUse, reserved };

struct PortStatusEntry {
  std::string name;
  PortStatus status = PortStatus::free;
  friend bool operator==(const PortStatusEntry&, const PortStatusEntry&) = default;
};

// ------------------------------------------------------------ Linux naming

// The port names a pair end may be given: the prefix with a number.
inline constexpr const char* kVirtualPortPrefix = "ttyVP";
inline constexpr int kFirstVirtualPort = 3;
inline constexpr int kLastVirtualPort = 64;

// kVirtualPortPrefix + n.
std::string virtualPortName(int number);
// A usable end name: the prefix with 1 to 999 (no leading zero), or CNCA/CNCB
// followed by digits; case is ignored.
bool isValidPortName(const std::string& name);
// A hidden end's identifier, CNCA/CNCB followed by digits (case ignored).
bool isEndIdentifier(const std::string& name);
// The file name of `port` (the part after the last '/').
std::string portBaseName(const std::string& port);
// The numbers of the names whose file name is the prefix with a number (case
// ignored, "ttyvp05" gives 5).
std::set<int> virtualPortNumbers(const std::vector<std::string>& names);
// The status of every name from the first to the last virtual port number, in
// ascending order: `ours` when an end of a pair bears it, else `inUse` when
// the computer lists it, else `reserved` when its number is reserved, else
// `free`. Listed ports count by their file name, so a link in the device
// folder counts as its name.
std::vector<PortStatusEntry> portStatuses(const std::vector<std::string>& pairNames,
                                          const std::vector<std::string>& listedPorts,
                                          const std::set<int>& reserved);
// Sorts port names by their number ("ttyVP4" before "ttyVP12"); names without
// a number are compared as texts.
bool portNameLess(const std::string& left, const std::string& right);

// -------------------------------------------------- machine-wide folders

// The machine-wide folder of the mirror's files: $ProgramData when set (tests
// point it at a temporary folder), else /etc; followed by "/quarnel". Computed
// at every call.
std::filesystem::path mirrorMachineFolder();
// The pair list: mirrorMachineFolder() / "virtual_pairs.json".
std::filesystem::path pairListPath();
// The folder holding the named ends' links: $BRANNOC_DEVICE_DIR when set,
// else /dev. Computed at every call.
std::filesystem::path deviceFolder();
// The path a program opens for an end name: a bare usable name lies in the
// device folder; any other text is already a path and is kept.
std::string portPathFor(const std::string& name, const std::filesystem::path& devices = deviceFolder());
// The name the dialog shows for a listed port: the link's file name for a link
// of the device folder named like a pair end, else the port as listed.
std::string portDisplayName(const std::string& port, const std::filesystem::path& devices = deviceFolder());

// -------------------------------------------------------------- pair list

// The highest pair number the pair list holds; plans, the list's writer and
// its reader all keep to it.
inline constexpr int kLastPairIndex = 9999;

// The pair list: {"pairs": [{"index": n, "a": name|null, "b": name|null}]}.
// Null or an end's own identifier: hidden.
std::string encodePairList(const std::vector<Com0comPair>& pairs);
// The pairs of a pair list text, by number; none when the text is over
// 64 KiB, a pair number is over kLastPairIndex, nested deeper than the format, not of the format, or names an end
// with an unusable name or a pair number twice.
std::optional<std::vector<Com0comPair>> decodePairList(const std::string& text);
// The installed pairs from the pair list at `file`; a missing or broken
// list gives no pairs. Never throws.
InstalledPairs readInstalledPairs(const std::filesystem::path& file = pairListPath());
// The paths of the named ends whose link exists in `devices`.
std::vector<std::string> linkedPortPaths(const std::vector<Com0comPair>& pairs,
                                         const std::filesystem::path& devices = deviceFolder());

// The named ends to add to a port listing: those of the installed pair list
// whose link exists, leaving out the ones `listed` already holds.
std::vector<std::string> virtualPortsToList(const std::vector<std::string>& listed);

// ------------------------------------------ Windows text readers (pure)
// The Windows form reads the pairs from the output of a registry query, the
// installed devices from a device probe and the reserved numbers from the
// port database. These readers are kept, and tested, for that form; the
// Linux form never calls them.

std::vector<Com0comPair> com0comPairsFromRegQuery(const std::string& text);
std::vector<Com0comPair> com0comPairsFromNames(const std::map<std::string, std::string>& names);
std::vector<Com0comPair> installedPairs(const std::vector<Com0comPair>& pairs,
                                        const std::optional<std::set<int>>& buses);
Com0comProbe com0comProbeFrom(const std::string& text);
std::set<int> reservedComNumbers(const std::string& text);

}  // namespace gps

template <>
struct std::hash<gps::Com0comPair> {
  std::size_t operator()(const gps::Com0comPair& p) const noexcept {
    std::size_t h = std::hash<int>{}(p.index);
    h = h * 31 + std::hash<std::string>{}(p.a);
    return h * 31 + std::hash<std::string>{}(p.b);
  }
};
