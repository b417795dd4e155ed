#pragma once

#include <string>

namespace testing_support {

// A pseudo-terminal pair in raw mode: the application opens `devicePath()`
// (the slave) as its serial port; the test holds the master end. The pair
// keeps a slave handle of its own open, so the master does not see a hang-up
// before (or between) the application's openings.
class PtyPair {
 public:
  PtyPair();
  ~PtyPair();
  PtyPair(const PtyPair&) = delete;
  PtyPair& operator=(const PtyPair&) = delete;

  int masterFd() const { return _master; }
  const std::string& devicePath() const { return _slavePath; }

 private:
  int _master = -1;
  int _slave = -1;
  std::string _slavePath;
};

}  // namespace testing_support
