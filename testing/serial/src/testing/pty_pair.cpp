/*
 * Makes a pseudo-terminal whose slave end acts as a serial port, and keeps both descriptors open
 * from construction to destruction.
 */
#include "testing/pty_pair.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace testing_support {

PtyPair::PtyPair() {
  _master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (_master < 0 || grantpt(_master) != 0 || unlockpt(_master) != 0) {
    throw std::runtime_error(std::string("cannot make a pseudo-terminal: ") + std::strerror(errno));
  }
  char name[128];
  if (ptsname_r(_master, name, sizeof name) != 0) throw std::runtime_error("ptsname failed");
  _slavePath = name;
  _slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (_slave < 0) throw std::runtime_error(std::string("cannot open ") + name + ": " + std::strerror(errno));
  termios tio{};
  tcgetattr(_slave, &tio);
  // Raw mode turns off echo, line editing and newline translation, which would alter binary
  // frames.
  cfmakeraw(&tio);
  tcsetattr(_slave, TCSANOW, &tio);
  // A read from the master with nothing waiting returns at once instead of blocking.
  fcntl(_master, F_SETFL, fcntl(_master, F_GETFL) | O_NONBLOCK);
}

PtyPair::~PtyPair() {
  if (_slave >= 0) ::close(_slave);
  if (_master >= 0) ::close(_master);
}

}  // namespace testing_support
