#pragma once

// What the object map card's and the HPR grid's benchmarks share: an
// application that times every event it delivers on the UI thread, a
// backend client over a database file in a temporary folder (its backend
// address on 127.0.0.1 is never asked: the card reads the local mirror
// only), the seeding of mirrored harvest objects with synthetic stems, and
// small helpers for figures.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <time.h>

#include <QApplication>
#include <QDateTime>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QTimer>

#include "forestry_map/map_widget.h"
#include "foundation/data_protection.h"
#include "local_db/local_database.h"
#include "local_db/session.h"
#include "quorvane_api/quorvane_client.h"
#include "remote_db/backend_client.h"
#include "testing/run_task.h"
#include "testing/synthetic_stems.h"
#include "testing/temp_dir.h"

namespace card_bench {

using Clock = std::chrono::steady_clock;
using Stems = std::vector<services::HarvestedStem>;

inline double millisecondsBetween(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

// The CPU time the calling thread used so far, in milliseconds: unlike the
// wall time it leaves out the time the thread waited for a core on a loaded
// machine.
inline double threadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// The application, timing each event it delivers outside other events (a
// turn of the UI thread: a timer, a resumed read, a layout, a frame) and
// telling when a map widget finished a paint.
class TimedApplication : public QApplication {
 public:
  using QApplication::QApplication;

  bool notify(QObject* receiver, QEvent* event) override {
    const bool outermost = _depth == 0;
    const QEvent::Type type = event->type();
    const bool mapPaint = type == QEvent::Paint && dynamic_cast<forestry_map::MapWidget*>(receiver);
    // The class name is read before the event, which may delete the receiver.
    const char* className = outermost && _measuring ? receiver->metaObject()->className() : "";
    const double startCpu = outermost && _measuring ? threadCpuMs() : 0;
    const auto start = Clock::now();
    ++_depth;
    bool handled = false;
    try {
      handled = QApplication::notify(receiver, event);
    } catch (...) {
      --_depth;
      throw;
    }
    --_depth;
    if (!outermost && !mapPaint) return handled;
    const auto end = Clock::now();
    if (outermost && _measuring) {
      const double turn = millisecondsBetween(start, end);
      if (turn > _longestTurnMs) {
        _longestTurnMs = turn;
        _longestTurn = std::string(className) + " event " + std::to_string(int(type));
      }
      _longestTurnCpuMs = std::max(_longestTurnCpuMs, threadCpuMs() - startCpu);
      if (type != QEvent::UpdateRequest && type != QEvent::Paint && turn > _longestOtherTurnMs) {
        _longestOtherTurnMs = turn;
        _longestOtherTurn = std::string(className) + " event " + std::to_string(int(type));
      }
    }
    if (mapPaint && onMapPainted) onMapPainted(start, end);
    return handled;
  }

  // Starts a measurement of the longest turn.
  void startMeasuring() {
    _measuring = true;
    _longestTurnMs = 0;
    _longestTurnCpuMs = 0;
    _longestOtherTurnMs = 0;
  }
  double stopMeasuring() {
    _measuring = false;
    return _longestTurnMs;
  }
  // The longest turn measured in the UI thread's CPU time.
  double longestTurnCpuMs() const { return _longestTurnCpuMs; }
  // The receiver's class and the event type of the longest turn measured.
  const std::string& longestTurn() const { return _longestTurn; }
  // The same leaving out frames (update requests and paints).
  double longestOtherTurnMs() const { return _longestOtherTurnMs; }
  const std::string& longestOtherTurn() const { return _longestOtherTurn; }

  // Told of each finished paint of a map widget (its start and end).
  std::function<void(Clock::time_point, Clock::time_point)> onMapPainted;

 private:
  int _depth = 0;
  bool _measuring = false;
  double _longestTurnMs = 0;
  double _longestTurnCpuMs = 0;
  std::string _longestTurn;
  double _longestOtherTurnMs = 0;
  std::string _longestOtherTurn;
};

inline TimedApplication& app() { return *static_cast<TimedApplication*>(QCoreApplication::instance()); }

// A repeating timer on the UI thread: the longest gap between its ticks is
// the longest the thread was kept from its timers (with `period` itself).
class Ticker {
 public:
  explicit Ticker(int periodMs) : _period(periodMs) {
    _timer.setTimerType(Qt::PreciseTimer);
    _timer.setInterval(periodMs);
    QObject::connect(&_timer, &QTimer::timeout, [this] {
      const auto now = Clock::now();
      _longestGapMs = std::max(_longestGapMs, millisecondsBetween(_last, now));
      _last = now;
    });
  }
  void start() {
    _longestGapMs = 0;
    _last = Clock::now();
    _timer.start();
  }
  // The longest gap, counting the one still open.
  double stop() {
    _timer.stop();
    return std::max(_longestGapMs, millisecondsBetween(_last, Clock::now()));
  }
  double lateMs(double longestGap) const { return longestGap - _period; }

 private:
  int _period;
  QTimer _timer;
  Clock::time_point _last;
  double _longestGapMs = 0;
};

// Runs the event loop until `done` holds or `boundMs` passed; whether it
// held.
inline bool runUntil(const std::function<bool()>& done, int boundMs) {
  const auto start = Clock::now();
  while (!done()) {
    if (millisecondsBetween(start, Clock::now()) > boundMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
  }
  return true;
}

// Runs the event loop for `ms`.
inline void runFor(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

// `prefix` followed by the number ("O12").
inline std::string numbered(const char* prefix, std::int64_t number) {
  std::string text(prefix);
  text += std::to_string(number);
  return text;
}

// The value at `fraction` (0…1) of `values` by rank.
inline double percentile(std::vector<double> values, double fraction) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const auto at = static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1) + 0.5);
  return values[std::min(at, values.size() - 1)];
}

// A database folder with its key file, and backend clients over it.
class Store {
 public:
  Store() {
    _network.setProxy(QNetworkProxy::NoProxy);
    _protection = std::make_unique<foundation::KeyFileDataProtection>(_dir.file("key"));
    // Nothing listens there; the card's reads never go to the backend.
    _backend = std::make_unique<remote_db::BackendClient>(
        remote_db::BackendConfig("http://127.0.0.1:9", "bench-key"), foundation::Clock::system(),
        remote_db::BackendClient::Options(), &_network);
  }

  // A client over the folder's database file, opened (the program's
  // client is open long before a card shows).
  std::unique_ptr<quorvane_api::QuorvaneClient> open() {
    local_db::LocalDatabaseOptions options;
    const std::string folder = _dir.path().string();
    options.databaseDirectory = [folder]() -> QCoro::Task<std::optional<std::string>> { co_return folder; };
    quorvane_api::QuorvaneClientOptions settings;
    settings.dataProtection = _protection.get();
    auto client = std::make_unique<quorvane_api::QuorvaneClient>(std::move(options), *_backend, settings);
    testing_support::runTask(client->organization.getAllCachedHarvestObjects(), std::chrono::seconds(60));
    return client;
  }

  static void close(std::unique_ptr<quorvane_api::QuorvaneClient> client) {
    testing_support::runTask(client->dispose(), std::chrono::seconds(60));
  }

 private:
  testing_support::TempDir _dir;
  QNetworkAccessManager _network;
  std::unique_ptr<foundation::KeyFileDataProtection> _protection;
  std::unique_ptr<remote_db::BackendClient> _backend;
};

// A harvester's object of `stems` stems: stops 8 m apart along rows of 25,
// four stems a stop 40 s apart, `logsPerStem` logs a stem, each log 3 m
// beside its stem; the rows start at `origin`.
inline Stems harvestObject(int stems, int logsPerStem, std::int64_t machineId, std::int64_t objectKey,
                           shared_kernel::LatLng origin = {62.0, 17.0}) {
  testing_support::StemGrid grid;
  grid.origin = origin;
  grid.machineId = machineId;
  grid.objectKey = objectKey;
  grid.stemsPerStop = 4;
  grid.stops = (stems + grid.stemsPerStop - 1) / grid.stemsPerStop;
  grid.stopsPerRow = 25;
  grid.stopSpacingMetres = 8;
  grid.stemSpreadMetres = 1.5;
  grid.logsPerStem = logsPerStem;
  grid.secondsPerStem = 40;
  Stems built = testing_support::buildStems(grid);
  built.resize(static_cast<std::size_t>(stems));
  return built;
}

// One mirrored harvest object with its machine object and stems.
struct MirroredObject {
  std::int64_t harvestObjectId = 1;
  std::string name;
  Stems stems;  // all of one machine object
};

// Writes the objects into the mirror tables in one transaction, with
// prepared statements (rows the card needs; foreign keys off).
inline void seed(local_db::LocalDatabase& database, const std::vector<MirroredObject>& objects) {
  using local_db::SqlValue;
  const auto* all = &objects;
  auto writing = database.database().run([all](local_db::Session& s) {
    s.execute("PRAGMA foreign_keys = OFF");
    s.transaction([&] {
      auto i = [](std::int64_t v) { return SqlValue(v); };
      auto text = [](std::string v) { return SqlValue(std::move(v)); };
      std::set<std::int64_t> machines;
      std::set<std::pair<std::int64_t, std::int64_t>> products;
      for (const MirroredObject& object : *all) {
        s.execute("INSERT INTO harvest_object VALUES (?, ?, 'C', ?)",
                  {i(object.harvestObjectId), text(numbered("O", object.harvestObjectId)), text(object.name)});
        if (object.stems.empty()) continue;
        const auto& first = object.stems.front().stem;
        if (machines.insert(first.machineId).second) {
          s.execute("INSERT INTO machine VALUES (?, ?, 'Make', 'Model')",
                    {i(first.machineId), text(numbered("M", first.machineId))});
        }
        s.execute(
            "INSERT INTO object_definition (machine_id, harvest_object_id, object_key, object_user_id, object_name, "
            "contract_number, start_date) VALUES (?, ?, ?, 'O', ?, 'C', '2025-01-01T00:00:00.000Z')",
            {i(first.machineId), i(object.harvestObjectId), i(first.objectKey), text(object.name)});
        const qint64 start = QDateTime(QDate(2025, 3, 1), QTime(7, 0), Qt::UTC).toSecsSinceEpoch();
        std::int64_t index = 0;
        for (const auto& stem : object.stems) {
          const auto& d = stem.stem;
          const QString harvested =
              QDateTime::fromSecsSinceEpoch(start + 40 * index, Qt::UTC).toString(Qt::ISODateWithMs);
          s.execute(
              "INSERT INTO stem (machine_id, object_key, stem_number, sub_object_key, species_group_key, stem_key, "
              "harvest_date, processing_category) VALUES (?, ?, ?, NULL, ?, ?, ?, 'normal')",
              {i(d.machineId), i(d.objectKey), i(d.stemNumber), i(index % 3 + 1), i(d.stemNumber),
               text(harvested.toStdString())});
          for (const auto& c : stem.coordinates) {
            s.execute("INSERT INTO stem_coordinates VALUES (?, ?, ?, ?, ?, ?, 0)",
                      {i(c.machineId), i(c.objectKey), i(c.stemNumber), i(c.receiverPosition), SqlValue(c.latitude),
                       SqlValue(c.longitude)});
          }
          for (const auto& entry : stem.logs) {
            const auto& l = entry.log;
            auto orNull = [](const std::optional<std::int64_t>& v) { return v ? SqlValue(*v) : SqlValue(); };
            s.execute("INSERT INTO log VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
                      {i(l.machineId), i(l.objectKey), i(l.stemNumber), i(l.logKey), i(l.productKey), orNull(l.topOb),
                       orNull(l.midOb), orNull(l.buttOb), i(l.length)});
            if (products.insert({l.machineId, l.productKey}).second) {
              s.execute(
                  "INSERT INTO classified_product_definition (machine_id, product_key, product_name) VALUES (?, ?, ?)",
                  {i(l.machineId), i(l.productKey), text(numbered("P", l.productKey))});
            }
          }
          ++index;
        }
      }
    });
    s.execute("PRAGMA foreign_keys = ON");
  });
  testing_support::runTask(std::move(writing), std::chrono::seconds(600));
}

}  // namespace card_bench
