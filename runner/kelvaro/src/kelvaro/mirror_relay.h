#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "foundation/clock.h"
#include "gps/mirror/virtual_pairs.h"
#include "gps/mirror_config.h"

namespace kelvaro {

// The running mirror: every pair's named ends as pseudo-terminals with their
// links in the device folder, the GPS source read at its rate and every byte
// of it copied into each output's pair (the named end a program opens gives
// what the mirror writes into the hidden end). A pair with both ends named
// and no output relays both ways; what a program writes into an output's end
// is dropped.
class MirrorRelay {
 public:
  using Log = std::function<void(const std::string&)>;

  // How long a source that cannot be opened (or went away) waits before the
  // next try.
  static constexpr std::chrono::milliseconds kSourceRetry{1000};

  // Told the number of a source device the first time it is read when the
  // set-up gave none (a mirror file of an earlier set-up).
  using RecordDevice = std::function<void(dev_t)>;

  // `clock` times the source's retries; `alsoTrusted` may own the folders on
  // the way to the source besides root (openDevice).
  MirrorRelay(std::filesystem::path devices, Log log, const foundation::Clock& clock = foundation::Clock::system(),
              std::optional<uid_t> alsoTrusted = std::nullopt);
  ~MirrorRelay();
  MirrorRelay(const MirrorRelay&) = delete;
  MirrorRelay& operator=(const MirrorRelay&) = delete;

  // Makes the pairs and links of `pairs` and the copies of `config` (none:
  // no source, pairs only), after taking down what was there. A source that
  // is one of the pairs' named ends is read from that end's own terminal;
  // any other source only when it is a character device whose folders only
  // root can change, reached without a link, and, when `sourceDevice` is
  // given (the number the set-up approved), that device. This is checked
  // before the device is opened, at every opening. Without `sourceDevice`
  // the first device that passes is kept (and handed to `record`): another
  // device is refused after that.
  void build(const std::vector<gps::Com0comPair>& pairs, const std::optional<gps::GpsMirrorConfig>& config,
             std::optional<dev_t> sourceDevice = std::nullopt, RecordDevice record = nullptr);
  // Closes every terminal and removes the links this relay made.
  void tearDown();
  // Copies until `wakeFd` becomes readable (it is not read here).
  void run(int wakeFd);

  // The link path of each named end, for logs and tests.
  std::vector<std::filesystem::path> links() const;

 private:
  struct End {
    std::string name;
    int master = -1;
    int slave = -1;
    std::filesystem::path link;
    std::string terminal;
    int peer = -1;  // the index of the end this one relays to
    bool output = false;
  };

  void openSource();
  void closeSource(const std::string& why);
  void copyFromSource();
  void copyFromEnd(std::size_t index);
  void writeInto(End& end, const char* data, std::size_t size);

  std::filesystem::path _devices;
  Log _log;
  std::vector<End> _ends;
  std::string _sourcePath;
  int _sourceEnd = -1;  // the end that is the source, when one is
  std::optional<dev_t> _sourceDevice;
  RecordDevice _record;
  std::optional<uid_t> _alsoTrusted;
  int _baud = 4800;
  int _source = -1;
  const foundation::Clock& _clock;
  std::chrono::steady_clock::duration _nextSourceTry{};
  bool _sourceReported = false;
};

// The termios speed of a baud rate; none for a rate the terminal cannot take.
std::optional<unsigned> terminalSpeed(int baud);

}  // namespace kelvaro
