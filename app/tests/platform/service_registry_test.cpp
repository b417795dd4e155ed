/*
 * Checks the start of the platform services: a list of named registrations fills a registry that
 * hands services out by their type. One test runs such a list with a failure in the middle, one
 * compares the names of the real list, and one splits a product version into version and build
 * number.
 */
#include <stdexcept>

#include <gtest/gtest.h>

#include "platform/package_info.h"
#include "platform/platform_registrations.h"
#include "platform/service_registry.h"

namespace platform {
namespace {

// Each N makes a type of its own, so several services can lie in one registry, and id tells which
// one came back.
template <int N>
struct Service {
  int id = N;
};

TEST(ServiceRegistry, AFailingRegistrationLeavesTheLaterOnesAndOneConsoleLine) {
  ServiceRegistry registry;
  std::vector<std::string> console;
  std::vector<ServiceRegistration> registrations = {
      {"first", [](ServiceRegistry& r) { r.put(std::make_shared<Service<1>>()); }},
      {"second", [](ServiceRegistry& r) { r.put(std::make_shared<Service<2>>()); }},
      {"third", [](ServiceRegistry&) { throw std::runtime_error("no such library"); }},
      {"fourth", [](ServiceRegistry& r) { r.put(std::make_shared<Service<4>>()); }},
      {"fifth", [](ServiceRegistry& r) { r.put(std::make_shared<Service<5>>()); }},
  };
  // The result counts the registrations that threw: one here, the third. The fourth and fifth
  // still run after it.
  EXPECT_EQ(runRegistrations(registry, registrations, [&](const std::string& line) { console.push_back(line); }), 1);
  EXPECT_TRUE(registry.has<Service<1>>());
  EXPECT_TRUE(registry.has<Service<2>>());
  EXPECT_FALSE(registry.has<Service<3>>());
  EXPECT_EQ(registry.get<Service<4>>().id, 4);
  EXPECT_EQ(registry.get<Service<5>>().id, 5);
  ASSERT_EQ(console.size(), 1u);
  EXPECT_NE(console[0].find("third"), std::string::npos);
  EXPECT_NE(console[0].find("no such library"), std::string::npos);
  EXPECT_NE(console[0].find("may not work as expected until the plugin is removed"), std::string::npos);
  EXPECT_THROW(registry.get<Service<3>>(), ServiceMissing);
}

// The whole list is compared, so adding, dropping or moving a registration fails here. Only the
// names are read; no registration is run.
TEST(ServiceRegistry, TheLinuxServicesRegisterInOrder) {
  std::vector<std::string> names;
  foundation::MemoryPreferences preferences;
  for (const auto& r : platformRegistrations(preferences)) names.push_back(r.name);
  EXPECT_EQ(names, (std::vector<std::string>{"file_dialogs", "serial_port_library", "global_hot_keys", "screen_info",
                                             "url_launcher", "window_manager", "package_info", "folders",
                                             "shared_preferences"}));
}

TEST(PackageInfo, ProductVersionSplitsAtPlus) {
  EXPECT_EQ(packageInfoFrom("brannoc", "brannoc", "1.0.0+26112501"),
            (PackageInfo{"brannoc", "brannoc", "1.0.0", "26112501"}));
  // Without a plus the whole text is the version and the build number stays empty.
  EXPECT_EQ(packageInfoFrom("brannoc", "brannoc", "1.0.0"), (PackageInfo{"brannoc", "brannoc", "1.0.0", ""}));
}

}  // namespace
}  // namespace platform
