/*
 * Checks that the port enumerator lists the named ends of virtual pairs beside ordinary serial
 * ports. The pairs come from a JSON file and the device links from a temporary directory, both
 * found through environment variables set before enumeration starts.
 */
#include <cstdlib>
#include <filesystem>

#include <QSignalSpy>
#include <gtest/gtest.h>

#include "gps/mirror/virtual_pairs.h"
#include "gps/port_enumerator_repository.h"
#include "testing/fake_serial_ports.h"
#include "testing/manual_clock.h"
#include "testing/temp_dir.h"

namespace gps {
namespace {

TEST(MirrorPortListing, NamedEndsWithALinkAreListedAsPorts) {
  auto& fake = testing_support::FakeSerialPorts::use();
  fake.reset();
  fake.declare("/dev/ttyUSB0", "/dev/null");
  testing_support::TempDir dir;
  const auto devices = dir.path() / "dev";
  std::filesystem::create_directories(devices);
  dir.write("quarnel/virtual_pairs.json",
            R"({"pairs": [{"index": 0, "a": "ttyVP3", "b": null}, {"index": 1, "a": "ttyVP4", "b": "ttyVP5"}]})");
  // Only ttyVP3 and ttyVP5 get a link; ttyVP4 is named in the file without one and must stay
  // unlisted.
  std::filesystem::create_symlink(dir.write("pts7", ""), devices / "ttyVP3");
  std::filesystem::create_symlink(dir.write("pts8", ""), devices / "ttyVP5");
  ::setenv("ProgramData", dir.path().c_str(), 1);
  ::setenv("BRANNOC_DEVICE_DIR", devices.c_str(), 1);

  testing_support::ManualClock clock;
  PortEnumeratorRepository ports(clock);
  QSignalSpy listed(&ports, &PortEnumeratorRepository::portsChanged);
  ports.startEnumeration();
  clock.advance(PortEnumeratorRepository::kInterval);
  // The count is checked first because wait() only notices a signal emitted after it is called.
  const bool got = listed.count() > 0 || listed.wait(30000);
  ::unsetenv("ProgramData");
  ::unsetenv("BRANNOC_DEVICE_DIR");
  fake.reset();
  // Comes after the cleanup, since a failed ASSERT leaves the test at once.
  ASSERT_TRUE(got);

  std::vector<std::string> names;
  for (const auto& port : *ports.ports()) names.push_back(port.name);
  EXPECT_EQ(names, (std::vector<std::string>{"/dev/ttyUSB0", (devices / "ttyVP3").string(), (devices / "ttyVP5").string()}));
}

}  // namespace
}  // namespace gps
