/*
 * Gives the named ends of the pairs pseudo-terminals with links in the device folder, then copies
 * bytes between them and from the GPS source. The caller runs build first, which fills the list of
 * ends and marks the outputs; run then waits on the source and the terminal masters in one poll
 * loop. Source bytes go to the output ends, while bytes a program writes into a named end go to
 * its peer. Ends refer to each other by index, which holds because only build and tearDown change
 * the list.
 */
#include "kelvaro/mirror_relay.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>

#include "kelvaro/safe_files.h"

namespace kelvaro {

namespace {

// The cast to unsigned char matters: std::toupper is undefined for negative values, which a plain
// char can hold.
std::string upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// Setting the descriptor to -1 makes a second call harmless, so a reused number is never closed by
// mistake.
void closeFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

void makeRaw(int fd, std::optional<unsigned> speed) {
  termios tio{};
  if (::tcgetattr(fd, &tio) != 0) return;
  ::cfmakeraw(&tio);
  // CLOCAL ignores the modem control lines, so a missing carrier does not count as a hang-up;
  // CREAD turns the receiver on.
  tio.c_cflag |= CLOCAL | CREAD;
  if (speed) {
    ::cfsetispeed(&tio, *speed);
    ::cfsetospeed(&tio, *speed);
  }
  ::tcsetattr(fd, TCSANOW, &tio);
}

// Programs of the operator open the named ends: as the machine's service the
// terminals are handed to the serial-port group, as a user they stay as they
// are.
void shareTerminal(int slave) {
  if (::geteuid() != 0) return;
  if (const group* dialout = ::getgrnam("dialout")) {
    // An owner of -1 leaves the owner unchanged; only the group is set.
    if (::fchown(slave, static_cast<uid_t>(-1), dialout->gr_gid) == 0) {
      ::fchmod(slave, 0660);
      return;
    }
  }
  ::fchmod(slave, 0666);
}

}  // namespace

// The B constants are codes, not plain rates, so each rate is mapped by hand. 9600 gives B9600,
// while 10000 gives none and openSource then leaves the port's rate alone.
std::optional<unsigned> terminalSpeed(int baud) {
  switch (baud) {
    case 1200: return B1200;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    case 230400: return B230400;
    case 460800: return B460800;
    case 921600: return B921600;
    default: return std::nullopt;
  }
}

MirrorRelay::MirrorRelay(std::filesystem::path devices, Log log, const foundation::Clock& clock,
                         std::optional<uid_t> alsoTrusted)
    : _devices(std::move(devices)), _log(std::move(log)), _alsoTrusted(alsoTrusted), _clock(clock) {}

MirrorRelay::~MirrorRelay() { tearDown(); }

void MirrorRelay::build(const std::vector<gps::Com0comPair>& pairs, const std::optional<gps::GpsMirrorConfig>& config,
                        std::optional<dev_t> sourceDevice, RecordDevice record) {
  tearDown();
  std::error_code error;
  std::filesystem::create_directories(_devices, error);
  for (const auto& pair : pairs) {
    std::vector<std::size_t> made;
    for (const auto* name : {&pair.a, &pair.b}) {
      // Hidden ends get no terminal, so a pair with one hidden end adds a single entry to the list
      // and no peer link.
      if (gps::isEndIdentifier(*name) || !gps::isValidPortName(*name)) continue;
      End end;
      end.name = *name;
      char terminal[128] = {};
      if (::openpty(&end.master, &end.slave, terminal, nullptr, nullptr) != 0) {
        _log("Cannot make the terminal of " + *name + ": " + std::strerror(errno));
        continue;
      }
      end.terminal = terminal;
      ::fcntl(end.master, F_SETFL, ::fcntl(end.master, F_GETFL) | O_NONBLOCK);
      ::fcntl(end.master, F_SETFD, FD_CLOEXEC);
      ::fcntl(end.slave, F_SETFD, FD_CLOEXEC);
      // The slave stays open here for the life of the end. Otherwise the master would report a
      // hang-up whenever the last program closed the port.
      makeRaw(end.slave, std::nullopt);
      shareTerminal(end.slave);
      const auto link = _devices / *name;
      // symlink_status looks at the link itself, so a stale link whose terminal is gone is still
      // recognised and replaced.
      const auto status = std::filesystem::symlink_status(link, error);
      if (std::filesystem::exists(status) && !std::filesystem::is_symlink(status)) {
        _log("Cannot name " + *name + ": " + link.string() + " is a file that is not ours.");
      } else {
        std::filesystem::remove(link, error);
        std::filesystem::create_symlink(end.terminal, link, error);
        if (error) _log("Cannot make the link " + link.string() + ": " + error.message());
        else end.link = link;
      }
      made.push_back(_ends.size());
      _ends.push_back(std::move(end));
    }
    // Indices are stored rather than pointers, because later pairs can make the vector move its
    // elements.
    if (made.size() == 2) {
      _ends[made[0]].peer = static_cast<int>(made[1]);
      _ends[made[1]].peer = static_cast<int>(made[0]);
    }
  }
  _sourcePath.clear();
  _sourceEnd = -1;
  _sourceDevice.reset();
  _record = nullptr;
  if (!config) {
    _log("No mirror is set up: the pairs are made, nothing is copied.");
    return;
  }
  _sourcePath = gps::portPathFor(config->sourcePort, _devices);
  _sourceDevice = sourceDevice;
  _record = std::move(record);
  const std::string sourceName = upper(gps::portDisplayName(config->sourcePort, _devices));
  for (std::size_t i = 0; i < _ends.size(); ++i)
    if (upper(_ends[i].name) == sourceName) _sourceEnd = static_cast<int>(i);
  _baud = config->baudRate;
  for (const auto& output : config->outputs) {
    const std::string wanted = upper(gps::portDisplayName(output.readSide, _devices));
    auto found = std::find_if(_ends.begin(), _ends.end(), [&](const End& e) { return upper(e.name) == wanted; });
    if (found == _ends.end()) {
      _log("The output " + output.readSide + " is not a named end of any pair; it gets no copy.");
      continue;
    }
    // A peer index means both ends of the pair are named, so this end already receives what
    // programs write into the other one.
    if (found->peer >= 0) {
      _log("The output " + output.readSide + " has no hidden end to write into; it gets no copy.");
      continue;
    }
    found->output = true;
  }
  // Clears any wait left from an earlier source, so run tries the new one on its first pass.
  _nextSourceTry = {};
  _log("Mirroring " + _sourcePath + " at " + std::to_string(_baud) + " baud.");
}

void MirrorRelay::tearDown() {
  closeSource({});
  for (auto& end : _ends) {
    closeFd(end.master);
    closeFd(end.slave);
    std::error_code error;
    // The link is removed only while it still points at this end's terminal; one that was
    // redirected since then stays.
    if (!end.link.empty() && std::filesystem::read_symlink(end.link, error) == end.terminal)
      std::filesystem::remove(end.link, error);
  }
  _ends.clear();
}

std::vector<std::filesystem::path> MirrorRelay::links() const {
  std::vector<std::filesystem::path> out;
  for (const auto& end : _ends)
    if (!end.link.empty()) out.push_back(end.link);
  return out;
}

void MirrorRelay::openSource() {
  // The next attempt is set before opening, so every failure below already has its wait.
  _nextSourceTry = _clock.monotonic() + kSourceRetry;
  Fd opened;
  try {
    if (_sourceEnd >= 0) {
      // One of this mirror's own ends: its terminal, and no other device.
      const auto& end = _ends[static_cast<std::size_t>(_sourceEnd)];
      // The slave held open supplies the expected device number, tying the path to this very
      // terminal.
      struct stat own {};
      if (::fstat(end.slave, &own) != 0) throw Refused(std::string("it cannot be examined: ") + std::strerror(errno));
      opened = openDevice(end.terminal, O_RDWR | O_NONBLOCK, own.st_rdev);
    } else {
      dev_t device = 0;
      opened = openDevice(_sourcePath, O_RDWR | O_NONBLOCK, _sourceDevice, &device, _alsoTrusted);
      if (!_sourceDevice) {
        // A mirror file from before the set-up recorded device numbers: this
        // device passed every other check, and it is the only one from now on.
        _sourceDevice = device;
        _log("The GPS port " + _sourcePath + " had no recorded device; it records its device " +
             deviceNumberText(device) + " and reads no other from now on.");
        if (_record) _record(device);
      }
    }
  } catch (const Refused& e) {
    // Logged once per run of failures; the flag clears on the next successful opening, so retries
    // do not fill the log.
    if (!_sourceReported)
      _log("The GPS port " + _sourcePath + " cannot be used: " + e.what() + "; trying again every second.");
    _sourceReported = true;
    return;
  }
  const auto speed = terminalSpeed(_baud);
  if (!speed) _log("The terminal cannot take " + std::to_string(_baud) + " baud; the port keeps its rate.");
  makeRaw(opened.get(), speed);
  // From here _source owns the descriptor, and closeSource must close it.
  _source = opened.release();
  _sourceReported = false;
  _log("Reading the GPS port " + _sourcePath + ".");
}

// An empty reason closes without a log line, as tearDown does. The new wait keeps a source that
// ends at once from being reopened in a tight loop.
void MirrorRelay::closeSource(const std::string& why) {
  if (_source < 0) return;
  closeFd(_source);
  if (!why.empty()) _log("The GPS port " + _sourcePath + " " + why + "; trying again every second.");
  _nextSourceTry = _clock.monotonic() + kSourceRetry;
}

// Never waits for a reader. When the terminal is full, its unread input is flushed once and the
// write retried; if it fills again, the rest of this block is dropped. Short writes continue from
// where they stopped.
void MirrorRelay::writeInto(End& end, const char* data, std::size_t size) {
  bool flushed = false;
  while (size > 0) {
    const auto written = ::write(end.master, data, size);
    if (written > 0) {
      data += written;
      size -= static_cast<std::size_t>(written);
      continue;
    }
    if (written < 0 && errno == EINTR) continue;
    // Nobody reads this end: what waits there is stale, drop it once and go on.
    if (written < 0 && errno == EAGAIN && !flushed) {
      ::tcflush(end.slave, TCIFLUSH);
      flushed = true;
      continue;
    }
    return;
  }
}

void MirrorRelay::copyFromSource() {
  char buffer[4096];
  const auto got = ::read(_source, buffer, sizeof buffer);
  if (got > 0) {
    for (auto& end : _ends)
      if (end.output) writeInto(end, buffer, static_cast<std::size_t>(got));
    return;
  }
  // Nothing to read yet, or a signal: the source stays open and the loop polls again.
  if (got < 0 && (errno == EAGAIN || errno == EINTR)) return;
  closeSource(got == 0 ? "ended" : std::string("failed: ") + std::strerror(errno));
}

// Bytes are read even when there is no peer and then dropped; left in the master, they would make
// every poll return at once.
void MirrorRelay::copyFromEnd(std::size_t index) {
  char buffer[4096];
  const auto got = ::read(_ends[index].master, buffer, sizeof buffer);
  if (got <= 0) return;
  const int peer = _ends[index].peer;
  if (peer >= 0) writeInto(_ends[static_cast<std::size_t>(peer)], buffer, static_cast<std::size_t>(got));
}

// Returns when wakeFd shows any event or poll fails for a reason other than a signal. The wake
// byte is not consumed here.
void MirrorRelay::run(int wakeFd) {
  while (true) {
    if (_source < 0 && !_sourcePath.empty() && _clock.monotonic() >= _nextSourceTry) openSource();
    std::vector<pollfd> fds;
    fds.push_back({wakeFd, POLLIN, 0});
    const bool reading = _source >= 0;
    if (reading) fds.push_back({_source, POLLIN, 0});
    // The ends start at index 2 while the source is polled and at 1 otherwise, so end i is at
    // firstEnd + i.
    const std::size_t firstEnd = fds.size();
    for (const auto& end : _ends) fds.push_back({end.master, POLLIN, 0});
    int timeout = -1;
    if (!reading && !_sourcePath.empty()) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(_nextSourceTry - _clock.monotonic());
      // An overdue attempt gives 0, so poll returns at once and the top of the loop opens the
      // source.
      timeout = static_cast<int>(std::clamp<long long>(left.count(), 0, kSourceRetry.count()));
    }
    const int ready = ::poll(fds.data(), fds.size(), timeout);
    if (ready < 0) {
      if (errno == EINTR) continue;
      _log(std::string("Waiting failed: ") + std::strerror(errno));
      return;
    }
    if (fds[0].revents) return;
    if (reading && fds[1].revents) {
      // Data comes before the hang-up: with both flags set the source is read, and it is closed
      // here only once no input is reported.
      if (fds[1].revents & POLLIN) copyFromSource();
      else closeSource("hung up");
    }
    for (std::size_t i = 0; i < _ends.size(); ++i)
      if (fds[firstEnd + i].revents & POLLIN) copyFromEnd(i);
  }
}

}  // namespace kelvaro
