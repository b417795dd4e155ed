/*
 * Checks how the repository carries a port name and a baud rate between its callers and a
 * preferences store. Each test prepares the in-memory store before building the repository,
 * because the constructor already reads it, then compares the repository's values, its signals and
 * the console lines. One test uses a working store, the other a failing one.
 */
#include <QSignalSpy>
#include <gtest/gtest.h>

#include "gps/port_config_repository.h"
#include "gps_test_support.h"

using gps::PortConfigRepository;

TEST(PortConfigRepository, ReadsAtStartAndWritesThenPublishes) {
  gps_testing::MemoryPreferences store;
  store.strings["portName"] = "COM4";
  store.ints["baudRate"] = 9600;
  gps_testing::Console console;
  PortConfigRepository repo(store, console.writer());
  EXPECT_EQ(repo.portName(), "COM4");
  EXPECT_EQ(repo.baudRate(), 9600);

  QSignalSpy rates(&repo, &PortConfigRepository::baudRateChanged);
  // Saving nullopt removes the key, so the 9600 from the start is gone from the store and the
  // value reads empty.
  repo.saveBaudRate(std::nullopt);
  EXPECT_FALSE(store.ints.contains("baudRate"));
  ASSERT_EQ(rates.size(), 1);
  EXPECT_EQ(repo.baudRate(), std::nullopt);
  repo.savePortName("COM7");
  EXPECT_EQ(store.strings["portName"], "COM7");
  EXPECT_TRUE(console.lines.empty());
}

TEST(PortConfigRepository, StoreFailuresAreWrittenAndLeaveTheValues) {
  gps_testing::MemoryPreferences store;
  store.failing = true;
  gps_testing::Console console;
  PortConfigRepository repo(store, console.writer());
  EXPECT_EQ(repo.portName(), std::nullopt);
  EXPECT_EQ(repo.baudRate(), std::nullopt);
  QSignalSpy names(&repo, &PortConfigRepository::portNameChanged);
  repo.savePortName("COM7");
  repo.saveBaudRate(4800);
  EXPECT_EQ(names.size(), 0);
  EXPECT_EQ(repo.portName(), std::nullopt);
  // Two lines from the constructor's reads, then one for each save, in call order.
  EXPECT_EQ(console.lines, (std::vector<std::string>{
                               "portConfigRepository: error getting portName: store unavailable",
                               "portConfigRepository: error getting baudRate: store unavailable",
                               "portConfigRepository: error saving portName: store unavailable",
                               "portConfigRepository: error saving baudRate: store unavailable",
                           }));
}
