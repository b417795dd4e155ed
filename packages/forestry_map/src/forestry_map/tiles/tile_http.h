#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <qcoro/qcorotask.h>

#include "foundation/async.h"
#include "foundation/timer.h"

class QNetworkAccessManager;

namespace forestry_map {

using TileHeaders = std::vector<std::pair<std::string, std::string>>;

// Marks one tile as no longer wanted. Whatever waits for it (a place at the
// gate, an answer) ends with TileError::kCancelled. Used on the UI thread.
class TileCancel {
 public:
  void cancel();
  bool cancelled() const { return _cancelled; }
  // `fn` runs once at cancel() (at once when already cancelled) until the
  // next call replaces it; an empty function clears it.
  void onCancel(std::function<void()> fn);

 private:
  bool _cancelled = false;
  std::function<void()> _onCancel;
};

// The one gate every tile request of the process passes: at most
// `perHost` requests in flight to one host (host and port); waiting
// requests go in order of priority (lower first), then of arrival.
class TileGate {
  struct State;

 public:
  explicit TileGate(int perHost = 2);
  ~TileGate();
  TileGate(const TileGate&) = delete;
  TileGate& operator=(const TileGate&) = delete;

  // A place in flight; leaving it (destroying or moving from) frees it.
  class Slot {
   public:
    Slot() = default;
    Slot(Slot&& other) noexcept : _state(std::move(other._state)), _host(std::move(other._host)) {}
    Slot& operator=(Slot&& other) noexcept;
    ~Slot() { release(); }
    void release();

   private:
    friend class TileGate;
    Slot(std::shared_ptr<State> state, std::string host) : _state(std::move(state)), _host(std::move(host)) {}
    std::shared_ptr<State> _state;
    std::string _host;
  };

  // Waits for a place for `host`. Throws TileError::kCancelled when
  // `cancel` fires first, or when the gate is closed.
  QCoro::Task<Slot> acquire(std::string host, int priority, std::shared_ptr<TileCancel> cancel);

  // Closes the gate for good (what its destruction does, and the program's
  // end before its views go): every request still waiting for a place, and
  // every one given a place whose resume is still on its way, ends at once
  // as cancelled; later requests fail at once. Nothing then waits on a turn
  // of the event loop that may never come.
  void close();
  bool isClosed() const;

  int perHost() const;
  int inFlight(const std::string& host) const;
  int waiting(const std::string& host) const;

 private:
  std::shared_ptr<State> _state;
};

// GET requests for tiles over one network manager, through a shared gate,
// with the application's user agent, a bound on the body (kMaxTileBytes)
// and a time limit on the injected timers.
class TileHttpClient : public QObject {
  Q_OBJECT

 public:
  struct Answer {
    int status = 0;
    QByteArray body;
  };

  TileHttpClient(TileGate& gate, std::string userAgent, foundation::TimerFactory& timers = foundation::TimerFactory::system(),
                 QObject* parent = nullptr);
  ~TileHttpClient() override;

  // Any status comes back as an answer; throws TileError kNetwork (refused,
  // reset, over the time limit), kTooLarge (a body over kMaxTileBytes,
  // counted as it arrives and given up as soon as it passes the bound, with
  // or without a length) or kCancelled.
  QCoro::Task<Answer> get(QUrl url, TileHeaders headers, int priority, std::shared_ptr<TileCancel> cancel,
                          std::chrono::milliseconds timeout = std::chrono::seconds(30));

  // Ends every request of this client waiting for its answer at once as
  // cancelled (its place given back), and refuses later ones at once, as
  // the program ends: their callers resume now, while they are whole. One
  // still waiting for a place ends when it gets it, or when the gate closes
  // (TileServices::close closes both). A second call does nothing.
  void close();
  bool isClosed() const { return !_lifetime.alive(); }

  const std::string& userAgent() const { return _userAgent; }
  QNetworkAccessManager* networkManager() const { return _manager; }

  // "host:port" of a URL, the key the gate counts by.
  static std::string hostKey(const QUrl& url);

 private:
  TileGate& _gate;
  std::string _userAgent;
  foundation::TimerFactory& _timers;
  QNetworkAccessManager* _manager;
  foundation::Lifetime _lifetime;
};

// The user agent of tile requests: application name, its version and the
// package name, as "Brannoc/1.2.0 forestry_map".
std::string tileUserAgent(const std::string& applicationName, const std::string& version,
                          const std::string& packageName = "forestry_map");

}  // namespace forestry_map
