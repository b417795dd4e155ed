/*
 * Checks how installed port pairs are learnt and named, on Windows from captured command output
 * and elsewhere from a JSON list and the links in a device folder. The readers take plain text, so
 * the Windows cases need no registry or driver. Name rules, sorting and path conversion are tested
 * on their own, and the last test joins list and folder through real files.
 */
#include "gps/mirror/virtual_pairs.h"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "testing/temp_dir.h"

namespace gps {
namespace {

const std::string kKey = "HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\com0com\\Parameters\\";

// Key and value lines end in CR LF, and a value belongs to the nearest key line above it, so the
// order of concatenation builds the registry tree.
std::string key(const std::string& id) { return kKey + id + "\r\n"; }
std::string value(const std::string& name, const std::string& data) {
  return "    " + name + "    REG_SZ    " + data + "\r\n";
}

TEST(WindowsRegistryReader, NamesEndsFromPortNamesAndAssignedNames) {
  // An end is named by its PortName, except that "-" or no PortName gives the identifier in upper
  // case, and "COM#" gives way to RealPortName where there is one. Thus cncb0 becomes CNCB0 and
  // CNCA1 becomes COM7.
  const std::string text = "\r\n" + value("PortName", "COM9") +  // before any key: ignored
                           key("CNCA0") +                          // no PortName: its identifier
                           key("cncb0") + value("PortName", "-") + //
                           key("CNCA1") + value("PortName", "COM#") + value("RealPortName", "COM7") +
                           key("CNCB1") + value("PortName", "COM#") +  // no assigned name: stays
                           key("CNCA3") + value("PortName", "COM12");  // no end B: no pair
  EXPECT_EQ(com0comPairsFromRegQuery(text),
            (std::vector<Com0comPair>{{0, "CNCA0", "CNCB0"}, {1, "COM7", "COM#"}}));
}

TEST(WindowsProbeReader, ReadsBusesAndTheFirstDriverProblem) {
  struct Case {
    std::string output;
    Com0comProbe probe;
  };
  // Output counts only once DONE has arrived, since a cut list would make present buses look
  // missing. An empty set means that no bus was found, while nullopt means that the buses are
  // unknown, as when a device reports an error. The first error code is kept, and one that is not
  // a number becomes 0.
  const std::vector<Case> cases = {
      {"BUS|1\r\nDONE\r\n", {std::set<int>{1}, std::nullopt}},
      {"BUS|0\nBUS|1\n", {}},  // cut short: learnt nothing
      {"DEV|Error|52\nDEV|Error|10\nDONE", {std::nullopt, 52}},
      {"DEV|Error|x\n DONE ", {std::nullopt, 0}},
      {"DEV|OK|0\nBUS|2\nDONE", {std::set<int>{2}, std::nullopt}},
      {"DONE", {std::set<int>{}, std::nullopt}},
  };
  for (const auto& c : cases) EXPECT_EQ(com0comProbeFrom(c.output), c.probe) << c.output;

  const std::vector<Com0comPair> both = {{0, "CNCA0", "CNCB0"}, {1, "COM5", "CNCB1"}};
  // Known buses filter the registry's pairs by index. Unknown buses, as in the cut output below,
  // leave the list whole, so a failed probe hides no pair.
  EXPECT_EQ(installedPairs(both, com0comProbeFrom("BUS|1\nDONE").buses), (std::vector<Com0comPair>{both[1]}));
  EXPECT_EQ(installedPairs(both, com0comProbeFrom("BUS|1\n").buses), both);
}

TEST(WindowsReservedNumbers, ReadsTheBitsLowestFirst) {
  const std::string prefix = "    ComDB    REG_BINARY    ";
  // Bit 0 of the first byte stands for COM1. 0x05 has bits 0 and 2 set, giving 1 and 3, and bit 0
  // of the second byte gives 9. A lone last digit adds nothing here.
  EXPECT_EQ(reservedComNumbers(prefix + "0500"), (std::set<int>{1, 3}));
  EXPECT_EQ(reservedComNumbers(prefix + "050"), (std::set<int>{1, 3}));
  EXPECT_EQ(reservedComNumbers(prefix + "0001"), (std::set<int>{9}));
  EXPECT_EQ(reservedComNumbers("nothing"), std::set<int>{});
}

TEST(VirtualPortNames, UsableNamesFollowTheFixedPrefix) {
  for (const char* good : {"ttyVP3", "ttyvp64", "TTYVP999", "ttyVP1", "CNCA0", "cncb12"})
    EXPECT_TRUE(isValidPortName(good)) << good;
  for (const char* bad : {"ttyVP0", "ttyVP1000", "ttyVP05", "COM5", "ttyVP", "CNCC1", "/dev/ttyVP3", "ttyVP3 "})
    EXPECT_FALSE(isValidPortName(bad)) << bad;
}

TEST(VirtualPortNames, StatusesCoverTheRangeWithPairEndsFirst) {
  // The list runs from 3 to 64, which makes 62 entries, so ttyVP2 and 65 fall outside it. Listed
  // paths match by number and in any case: ttyVP06 marks port 6 although that spelling is not a
  // usable name.
  const auto statuses = portStatuses({"ttyVP5", "CNCB0"}, {"/dev/ttyvp5", "/tmp/dev/ttyVP06", "/dev/ttyUSB0", "ttyVP2"},
                                     {7, 65});
  ASSERT_EQ(statuses.size(), 62u);
  EXPECT_EQ(statuses.front().name, "ttyVP3");
  EXPECT_EQ(statuses.back().name, "ttyVP64");
  auto status = [&](int n) { return statuses[static_cast<std::size_t>(n - 3)].status; };
  EXPECT_EQ(status(5), PortStatus::ours);  // listed too
  EXPECT_EQ(status(6), PortStatus::inUse);
  EXPECT_EQ(status(7), PortStatus::reserved);
  EXPECT_EQ(status(8), PortStatus::free);
}

TEST(VirtualPortNames, SortByNumberThenText) {
  std::vector<std::string> names = {"ttyVP12", "/dev/ttyUSB0", "ttyVP4", "ttyvp7"};
  // Comparing text alone would put ttyVP12 before ttyVP4. The number decides first, whatever the
  // case of the prefix.
  std::sort(names.begin(), names.end(), portNameLess);
  EXPECT_EQ(names, (std::vector<std::string>{"/dev/ttyUSB0", "ttyVP4", "ttyvp7", "ttyVP12"}));
}

TEST(VirtualPortNames, PathsAndDisplayNamesMeetInTheDeviceFolder) {
  const std::filesystem::path devices = "/tmp/devs";
  // Only a bare ttyVP name is joined to the folder. The way back strips just that folder, so
  // /dev/ttyVP5 stays whole when the folder is /tmp/devs.
  EXPECT_EQ(portPathFor("ttyVP5", devices), "/tmp/devs/ttyVP5");
  EXPECT_EQ(portPathFor("/dev/ttyUSB0", devices), "/dev/ttyUSB0");
  EXPECT_EQ(portPathFor("CNCB0", devices), "CNCB0");
  EXPECT_EQ(portDisplayName("/tmp/devs/ttyVP5", devices), "ttyVP5");
  EXPECT_EQ(portDisplayName("/dev/ttyVP5", devices), "/dev/ttyVP5");
  EXPECT_EQ(portDisplayName("/dev/ttyUSB0", devices), "/dev/ttyUSB0");
}

TEST(PairList, RoundTripsAndHidesEndsUnderTheirIdentifiers) {
  const std::vector<Com0comPair> pairs = {{2, "ttyVP5", "CNCB2"}, {0, "CNCA0", "ttyVP9"}};
  const auto text = encodePairList(pairs);
  // An end that bears its own identifier is stored as null and rebuilt from the index on reading:
  // a null b in pair 2 becomes CNCB2. Decoding also sorts by index.
  EXPECT_NE(text.find("\"b\": null"), std::string::npos);
  EXPECT_EQ(decodePairList(text), (std::vector<Com0comPair>{{0, "CNCA0", "ttyVP9"}, {2, "ttyVP5", "CNCB2"}}));
}

TEST(PairList, BrokenListsReadAsAbsent) {
  // One bad entry discards the whole list. Names must pass the port name rules, which keeps path
  // fragments out, and pair 1 may not carry CNCA2, the identifier of another pair.
  const std::vector<std::string> broken = {
      "",
      "[]",
      R"({"pairs": {}})",
      R"({"pairs": [{"index": -1}]})",
      R"({"pairs": [{"index": 1.5}]})",
      R"({"pairs": [{"index": 1}, {"index": 1}]})",
      R"({"pairs": [{"index": 1, "a": "../../etc/passwd"}]})",
      R"({"pairs": [{"index": 1, "a": "CNCA2"}]})",
      R"({"pairs": [{"index": 1, "a": 5}]})",
      R"({"pairs": [[[[["deep"]]]]]})",
      "{\"pairs\": [], \"pad\": \"" + std::string(70 * 1024, 'x') + "\"}",
  };
  for (const auto& text : broken) EXPECT_FALSE(decodePairList(text).has_value()) << text.substr(0, 80);
}

TEST(PairList, InstalledPairsAndLinkedEndsComeFromTheFiles) {
  testing_support::TempDir dir;
  const auto list = dir.write("quarnel/virtual_pairs.json",
                              R"({"pairs": [{"index": 0, "a": "ttyVP5", "b": null}, {"index": 1, "a": "ttyVP6", "b": "ttyVP7"}]})");
  const auto devices = dir.path() / "dev";
  std::filesystem::create_directories(devices);
  const auto target = dir.write("pts1", "");
  std::filesystem::create_symlink(target, devices / "ttyVP5");
  std::filesystem::create_symlink(dir.path() / "gone", devices / "ttyVP6");  // dangling: not listed
  std::ofstream(devices / "ttyVP7") << "";                                   // not a link: not listed

  const auto installed = readInstalledPairs(list);
  EXPECT_FALSE(installed.driverProblem.has_value());
  ASSERT_EQ(installed.pairs.size(), 2u);
  // A port is listed only if its name is a link whose target exists, which leaves ttyVP5 alone of
  // the three named ends.
  EXPECT_EQ(linkedPortPaths(installed.pairs, devices), (std::vector<std::string>{(devices / "ttyVP5").string()}));

  // A missing or unreadable list means no pairs, not an error.
  EXPECT_TRUE(readInstalledPairs(dir.path() / "missing.json").pairs.empty());
  EXPECT_TRUE(readInstalledPairs(dir.write("big.json", std::string(10 * 1024 * 1024, ' '))).pairs.empty());
}

}  // namespace
}  // namespace gps
