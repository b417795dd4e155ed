// A ten-hour shift in minutes of wall time. The whole program, assembled by
// its composition root as brannoc assembles it, runs in this process on a
// manual clock that stands in for the process-wide clock and timers: the
// fake backend on 127.0.0.1 (on a thread of its own, on the same clock) with
// an organization, a machine account, a harvest object of 2,000 stems and
// the street map's (empty) tile bucket, so no tile is asked of the public
// server;
// the simulated printer module on a pseudo-terminal (ttyUSB0); an NMEA
// receiver on another (ttyUSB1). The program is paired and synced, the
// object is chosen and its map card is open in the main window (offscreen),
// and a load of the object's two assortments is started, which the program
// follows for the whole shift (its track, its piles, its claims). Then
// simulated time runs: a fix (RMC + GGA) every second along a track
// back and forth over the object, the print key every 30 s, a sync (the
// harvest sync and the machine events' upload, as "Sync now" runs them)
// every 5 minutes.
//
//   shift_bench [--benchmark_format=json]   (Release; offscreen)
//   SHIFT_BENCH_HOURS=2 shift_bench         (a shorter shift)
//   SHIFT_BENCH_STALLS=1 shift_bench        (prints every turn over 16 ms,
//                                            with its costliest paints)
//   SHIFT_BENCH_TRIM=1 shift_bench          (returns the heap's free pages
//                                            each hour: trimmed_mb)
//   SHIFT_BENCH_MALLOC_INFO=dir shift_bench (the allocator's own account,
//                                            per arena, each hour: dir/hN.xml)
//
// While simulated time waits on the program (a fix landing, a print, a
// sync) it flows as fast as real time, so no time limit of the program runs
// out before its peer could answer; between those it jumps from one due
// timer to the next. Before a print the driver waits until the question
// which assortment the last marking was has gone (a press while it shows
// answers it and prints nothing; on a busy machine the program's database
// work lags behind the simulated clock and the question comes late).
//
// The program's timers run on the manual clock, fired by this driver outside
// any event loop: what the program lets go with deleteLater() is deleted
// after each round of due timers and each wait, as a running event loop
// would (else Qt keeps it to the end, e.g. every timed-out tile request's
// reply, and the heap grows with what the program no longer holds).
//
// The heap measured is the whole process's, the peers' included. The fake
// backend stores the rows the program reads back (its tables); the printed
// markings, which the program only ever sends, it counts rather than keeps
// (as both peers drop their record of requests each minute), so that the
// heap's growth is the program's.
//
// Counters, for each simulated hour h1 … h10: rss_mb_hN (VmRSS),
// fds_hN (entries of /proc/self/fd), threads_hN (entries of
// /proc/self/task); rss_growth_pct, fds_growth_pct, threads_growth_pct
// (hour 1 to the last hour; goal < 5 %); heap_mb_hN (the heap in use, from
// mallinfo2) and heap_growth_pct (goal < 5 %); longest_stall_ms, the longest
// the UI thread was kept busy by one event or one round of due timers over
// the shift (what it was is in the label); turns_over_16ms_cpu, the turns
// that took more than 16 ms of the UI thread's CPU (goal: none), and
// most_turn_cpu_ms; presses of the print key and what became of them:
// prints (the module's), answered (a press while the assortment question
// showed), told_why_not (a print outcome with its error on screen) and
// unexplained_presses, the rest (the shift fails on any); fixes, syncs;
// wall_s. The hourly table goes to
// the log file, with the sizes that could grow (the track, the load's track,
// the on-screen log, the backend's stored rows and counted markings, what
// SQLite's page cache holds and the database file's pages), and so do the
// kinds of turns over 16 ms (how many, the longest). by_design_mb is what
// the kept lists hold at the least: a point of each track (the GPS track
// keeps a point's latitude and longitude, as the load's track does) and the
// on-screen log's entries. An hour's figures are taken once the program has
// finished what the hour's last fix, print and sync started (see quiesce).
#include <dirent.h>
#include <malloc.h>
#include <time.h>

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <benchmark/benchmark.h>

#include "bench_log_file.h"
#include "qt_bench_run.h"
#include "chains/connection_chain.h"
#include "fake_backend/fake_backend.h"
#include "foundation/async.h"
#include "foundation/data_protection.h"
#include "foundation/preferences.h"
#include "foundation/system_time.h"
#include "gps/gps.h"
#include "forwarding_backend.h"
#include "harvest_detail_seed.h"
#include "local_db/local_database.h"
#include "local_db/session.h"
#include "local_db/sql_value.h"
#include "platform/global_hot_keys.h"
#include "platform/service_registry.h"
#include "platform/window_service.h"
#include "program/program.h"
#include "program_features.h"
#include "quorvane_api/quorvane_client.h"
#include "shared_kernel/geo.h"
#include "services/backend/backend_connection.h"
#include "services/backend/harvest_sync.h"
#include "services/backend/machine_pairing.h"
#include "services/backend/machine_session.h"
#include "services/forwarding/forwarding_service.h"
#include "services/process/process_wide.h"
#include "startup/app_main.h"
#include "startup/brannoc_application.h"
#include "startup/main_window.h"
#include "state/actions.h"
#include "state/store.h"
#include "testing/fake_serial_ports.h"
#include "testing/gps_receiver_simulator.h"
#include "testing/manual_clock.h"
#include "testing/module_link.h"
#include "testing/module_simulator.h"
#include "testing/pty_pair.h"
#include "testing/temp_dir.h"
#include "ui/workspace/card/map_card.h"
#include "ui/workspace/card/map_card_controller.h"
#include "ui/pages/gps/current_position_map_install.h"
#include "ui/process_wide_ui.h"
#include "ui/router/router.h"

namespace {

using namespace std::chrono_literals;
using Steady = std::chrono::steady_clock;
using remote_db::Json;

constexpr std::int64_t kOrganization = 1;
constexpr std::int64_t kMachine = 23;
constexpr std::int64_t kObjectKey = 4;
constexpr std::int64_t kHarvestObject = 101;
constexpr std::int64_t kStems = 2000;
constexpr std::int64_t kLogsPerStem = 4;
constexpr const char* kMachineNumber = "2340";
constexpr const char* kDomain = "machines.test";
constexpr const char* kPairingKey = "pairing-key-7";

double msBetween(Steady::time_point from, Steady::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

// ---------------------------------------------------------------- stalls

// The program's application, timing each event it delivers outside other
// events: one turn of the UI thread.
class TimedApplication : public startup::BrannocApplication {
 public:
  using startup::BrannocApplication::BrannocApplication;

  bool notify(QObject* receiver, QEvent* event) override {
    // Only the UI thread's turns (the backend peer's thread delivers events
    // here too).
    if (QThread::currentThread() != thread()) return startup::BrannocApplication::notify(receiver, event);
    if (_depth > 0 && measuring && event->type() == QEvent::Paint && std::getenv("SHIFT_BENCH_STALLS")) {
      return timedPaint(receiver, event);
    }
    if (_depth > 0 || !measuring) return startup::BrannocApplication::notify(receiver, event);
    // Read before the event, which may delete the receiver.
    const char* className = receiver->metaObject()->className();
    const QString objectName = receiver->objectName();
    const int type = static_cast<int>(event->type());
    const auto start = Steady::now();
    const double cpuStart = threadCpuMs();
    ++_depth;
    bool handled = false;
    try {
      handled = startup::BrannocApplication::notify(receiver, event);
    } catch (...) {
      --_depth;
      throw;
    }
    --_depth;
    note(msBetween(start, Steady::now()), threadCpuMs() - cpuStart, [&] {
      std::string what = std::string(className);
      if (!objectName.isEmpty()) what += " \"" + objectName.toStdString() + "\"";
      return what + " event " + std::to_string(type);
    });
    _paints.clear();
    return handled;
  }

  // A widget's paint inside a turn, timed (its children's paints come after
  // it, not inside it), so that a slow turn tells which widgets took it.
  bool timedPaint(QObject* receiver, QEvent* event) {
    std::string what = receiver->metaObject()->className();
    if (!receiver->objectName().isEmpty()) what += " \"" + receiver->objectName().toStdString() + "\"";
    const double cpuStart = threadCpuMs();
    const bool handled = startup::BrannocApplication::notify(receiver, event);
    _paints.emplace_back(threadCpuMs() - cpuStart, std::move(what));
    return handled;
  }

  // The UI thread's CPU time so far.
  static double threadCpuMs() {
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
  }

  // Keeps the longest turn and what it was, and counts the turns over the
  // frame budget.
  template <typename What>
  void note(double ms, double cpuMs, What what) {
    if (ms > kBudgetMs) ++overBudget;
    if (ms > kBudgetMs || cpuMs > kBudgetMs) {
      const std::string kind = what();
      if (std::getenv("SHIFT_BENCH_STALLS")) {
        std::printf("stall %.2f ms (cpu %.2f ms): %s in second %lld, ended at %.6f s\n", ms, cpuMs, kind.c_str(),
                    static_cast<long long>(second),
                    std::chrono::duration<double>(Steady::now().time_since_epoch()).count());
        std::sort(_paints.begin(), _paints.end(), std::greater<>());
        for (std::size_t i = 0; i < std::min<std::size_t>(_paints.size(), 4); ++i) {
          std::printf("  paint %.2f ms cpu: %s\n", _paints[i].first, _paints[i].second.c_str());
        }
      }
      if (cpuMs > kBudgetMs) {
        ++overBudgetCpu;
        auto& seen = overBudgetKinds[kind];
        ++seen.count;
        seen.longestCpuMs = std::max(seen.longestCpuMs, cpuMs);
      }
    }
    if (cpuMs > longestCpuMs) longestCpuMs = cpuMs;
    if (ms <= longestMs) return;
    longestMs = ms;
    longestMsCpu = cpuMs;
    longestWhat = what() + " in second " + std::to_string(second) + " of the shift";
  }

  static constexpr double kBudgetMs = 16.0;
  bool measuring = false;
  // The second of the shift being run.
  std::int64_t second = 0;
  double longestMs = 0;
  // The UI thread's CPU time in the longest turn, and the most CPU time of
  // any turn.
  double longestMsCpu = 0;
  double longestCpuMs = 0;
  int overBudget = 0;
  // The turns over the budget in UI-thread CPU, and how many of each kind
  // there were.
  struct Kind {
    int count = 0;
    double longestCpuMs = 0;
  };
  int overBudgetCpu = 0;
  std::map<std::string, Kind> overBudgetKinds;
  std::string longestWhat;

 private:
  int _depth = 0;
  // The widgets painted in the turn under way, with the CPU each took.
  std::vector<std::pair<double, std::string>> _paints;
};

TimedApplication& app() { return *static_cast<TimedApplication*>(QCoreApplication::instance()); }

// ---------------------------------------------------------------- time

// Simulated time: the manual clock the whole program runs on (never freed:
// timers of process-wide parts may outlive the benchmark).
testing_support::ManualClock& simulated() {
  static auto* clock = new testing_support::ManualClock(shared_kernel::DateTime::utc(2025, 5, 2, 5, 0, 0));
  return *clock;
}

// Deletes what the program let go with deleteLater() since: the timers of
// the manual clock fire outside any event and no event loop runs here, so
// Qt would keep those objects (a timed-out request's reply, …) until the
// process ends, where a running program deletes them as soon as control is
// back in its event loop.
void letGoDeferred() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

// Moves the clock by `by`, firing the due timers one due time at a time
// with the posted events handled in between; each round of timers counts as
// a turn of the UI thread.
void advance(std::chrono::microseconds by) {
  auto& clock = simulated();
  int rounds = 0;
  while (by > 0us) {
    const auto due = clock.nextDue();
    // A timer restarted at no interval again and again would hold time
    // still: after many rounds the rest is one jump.
    const auto step = due && *due <= by && rounds < 10'000 ? std::max(*due, 0us) : by;
    const auto start = Steady::now();
    const double cpuStart = TimedApplication::threadCpuMs();
    clock.advance(step);
    const auto end = Steady::now();
    if (app().measuring) {
      app().note(msBetween(start, end), TimedApplication::threadCpuMs() - cpuStart,
                 [&] { return std::string("timers due"); });
    }
    by -= step;
    ++rounds;
    QCoreApplication::processEvents();
    letGoDeferred();
  }
}

// Runs the event loop until `done` holds, simulated time flowing as real
// time does meanwhile; false after `boundMs` of real time.
bool settle(const std::function<bool()>& done, int boundMs) {
  QTimer wake;  // wakes the waiting loop each millisecond
  wake.setTimerType(Qt::PreciseTimer);
  wake.start(1);
  const auto start = Steady::now();
  auto last = start;
  while (!done()) {
    const auto now = Steady::now();
    if (msBetween(start, now) > boundMs) return false;
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    letGoDeferred();
    if (done()) break;
    const auto after = Steady::now();
    advance(std::chrono::duration_cast<std::chrono::microseconds>(after - last));
    last = after;
  }
  return true;
}

// Lets the program finish what the last print, fix and sync started before
// its figures are taken: the database's queue (a query behind it), the
// worker pool, what their results start on this thread and what that lets
// go. Simulated time flows as in settle meanwhile. Taken in the middle of
// that work, the heap would show what a print or a sync has in hand (up to
// 1.6 MB late in the shift, when every print reads all the object's
// markings), not what the program keeps.
void quiesce(local_db::AppDatabase& database) {
  for (int round = 0; round < 3; ++round) {
    auto ping = foundation::startPending(database.run([](local_db::Session&) { return 0; }));
    settle([&] { return ping->done() && QThreadPool::globalInstance()->activeThreadCount() == 0; }, 10'000);
    QCoreApplication::processEvents();
    letGoDeferred();
  }
}

template <typename T>
bool settleTask(QCoro::Task<T> task, int boundMs) {
  auto pending = foundation::startPending(std::move(task));
  if (!settle([&] { return pending->done(); }, boundMs)) return false;
  pending->take();
  return true;
}

// ---------------------------------------------------------------- figures

struct ProcessFigures {
  double rssMb = 0;
  int fds = 0;
  int threads = 0;
  // The heap's bytes in use (allocated chunks, small and mapped), and the
  // resident size after the allocator returned its free pages: what is
  // left is kept, what went was free space inside the heap.
  double heapMb = 0;
  double trimmedRssMb = 0;
};

double vmRssMb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::strtod(line.c_str() + 6, nullptr) / 1024.0;
  }
  return 0;
}

int entriesOf(const char* folder) {
  int count = 0;
  if (DIR* dir = ::opendir(folder)) {
    while (const dirent* entry = ::readdir(dir)) {
      if (entry->d_name[0] != '.') ++count;
    }
    ::closedir(dir);
  }
  return count;
}

ProcessFigures processFigures() {
  ProcessFigures figures;
  figures.rssMb = vmRssMb();
  const struct mallinfo2 heap = ::mallinfo2();
  figures.heapMb = static_cast<double>(heap.uordblks + heap.hblkhd) / (1024.0 * 1024.0);
  // Only when asked: a trim changes what the next hours measure.
  if (std::getenv("SHIFT_BENCH_TRIM")) {
    ::malloc_trim(0);
    figures.trimmedRssMb = vmRssMb();
  }
  figures.fds = entriesOf("/proc/self/fd") - 1;  // less the one reading it
  figures.threads = entriesOf("/proc/self/task");
  return figures;
}

// The allocator's account of each arena (what it took from the system, what
// of it lies free), as `malloc_info` writes it, to `folder`/h<hour>.xml.
void writeMallocInfo(std::size_t hour) {
  const char* folder = std::getenv("SHIFT_BENCH_MALLOC_INFO");
  if (!folder) return;
  const std::string path = std::string(folder) + "/h" + std::to_string(hour) + ".xml";
  if (FILE* file = std::fopen(path.c_str(), "w")) {
    ::malloc_info(0, file);
    std::fclose(file);
  }
}

double growthPct(double first, double last) { return first > 0 ? (last - first) / first * 100.0 : 0; }

// ---------------------------------------------------------------- peers

// The print keys as the platform's hot keys hand them to the program.
class PressedKeys final : public platform::GlobalHotKeys {
 public:
  void registerHotKey(const platform::HotKey& hotKey, std::function<void()> onKeyDown) override {
    _keys.push_back({hotKey.identifier, std::move(onKeyDown)});
  }
  void unregisterAll() override { _keys.clear(); }
  bool isSystemWide() const override { return true; }

  bool press(const std::string& identifier) {
    for (auto& [id, handler] : _keys) {
      if (id == identifier) {
        handler();
        return true;
      }
    }
    return false;
  }

 private:
  std::vector<std::pair<std::string, std::function<void()>>> _keys;
};

// The simulated printer module on the far end of a listed port.
struct ModuleOnPort {
  explicit ModuleOnPort(std::string portName) : name(std::move(portName)), farEnd(pty.masterFd()), module(farEnd) {
    testing_support::FakeSerialPorts::use().declare(name, pty.devicePath(), {"Printer module", "Brannoc", "M1", "42"});
  }
  ~ModuleOnPort() { testing_support::FakeSerialPorts::use().remove(name); }

  std::string name;
  testing_support::PtyPair pty;
  testing_support::PtyEndpoint farEnd;
  testing_support::SimulatedModule module;
};

// The fake backend on a thread of its own, so that its work is neither a
// stall of the program's UI thread nor waits for it.
class BackendPeer {
 public:
  explicit BackendPeer(foundation::Clock& clock) : fake(std::make_unique<fake_backend::FakeBackend>(clock)) {
    seed();
    _thread.start();
    fake->moveToThread(&_thread);
    inPeer([this] { fake->start(); });
  }
  ~BackendPeer() {
    // Deleted on its thread, as that thread ends.
    QMetaObject::invokeMethod(fake.release(), &QObject::deleteLater);
    _thread.quit();
    _thread.wait();
  }

  // Runs `fn` on the backend's thread and waits for it.
  void inPeer(const std::function<void()>& fn) {
    QMetaObject::invokeMethod(fake.get(), fn, Qt::BlockingQueuedConnection);
  }

  std::unique_ptr<fake_backend::FakeBackend> fake;
  // The markings the program stored (read on the peer's thread).
  std::size_t markingsStored() const { return _markingsStored; }

 private:
  void seed() {
    auto& f = *fake;
    f.table("application").push_back({{"id", 1}, {"name", "brannoc"}, {"required_min_version", 1}});
    f.table("application_release");
    const std::string email = std::string(kMachineNumber) + "@" + kDomain;
    f.addUser(email, kPairingKey, "machine-user-1");
    f.table("system_user").push_back({{"id", "machine-user-1"},
                                      {"created_at", "2025-01-02T03:04:05Z"},
                                      {"email", email},
                                      {"type", "harvester"},
                                      {"metadata", nullptr}});
    auto& rest = f.rest();
    for (const char* table :
         {"organization", "organization_member", "organization_member_role", "organization_invitation"}) {
      rest.table(table);
    }
    rest.addForeignKey({"organization_member", "system_user_id", "system_user"});
    rest.addForeignKey({"organization_member_role", "organization_member_id", "organization_member"});
    rest.addForeignKey({"organization_member_role", "role_id", "role"});
    f.table("organization").push_back({{"id", kOrganization},
                                       {"created_at", "2024-05-01T00:00:00Z"},
                                       {"updated_at", "2024-06-01T00:00:00Z"},
                                       {"business_name", "Skog AB"},
                                       {"business_id", "55-1"}});
    f.onRpc("has_global_permission", [](const fake_backend::RpcRequest&) { return Json(false); });
    f.onRpc("accessible_organization_ids",
            [](const fake_backend::RpcRequest&) { return Json::array({kOrganization}); });
    f.onRpc("list_org_harvest_objects", [](const fake_backend::RpcRequest&) {
      return Json::array(
          {quorvane_api_test::listedObject(kHarvestObject, kMachine, kObjectKey, kStems, kStems * kLogsPerStem)});
    });
    f.onRpc("get_org_object_stems", [](const fake_backend::RpcRequest&) { return Json::array(); });
    // The whole object in one page (built once).
    const auto detail = std::make_shared<const Json>(
        quorvane_api_test::detailPage(kMachine, kObjectKey, kHarvestObject, 1, kStems, kLogsPerStem, nullptr));
    f.onRpc("get_org_object_detail", [detail](const fake_backend::RpcRequest&) { return *detail; });
    f.onRpc("list_shared_harvest_objects", [](const fake_backend::RpcRequest&) { return Json::array(); });
    // What the program reads or writes besides: the printed markings are
    // stored, the rest is empty.
    for (const char* table : {"application_setting_proposal", "landing", "forwarder_load", "forwarder_load_log",
                              "forwarder_load_drop", "assortment_group", "assortment_group_product",
                              "harvest_object_unique_printer_mark", "printer_marking"}) {
      f.table(table);
    }
    // The load's claims and drops land in the backend's tables.
    quorvane_api_test::installForwardingProcedures(f, "2025-05-02T05:00:00Z");
    // The street map's tiles come from here (none are stored: the map shows
    // its ground), never from the public tile server.
    f.createBucket("streetmap", fake_backend::FakeBackend::BucketAccess::publicRead);
    // The printed markings are counted, not kept: the program never reads
    // them back, and rows kept here would be this peer's heap growth, not
    // the program's.
    f.onRpc("create_printer_marking", [this](const fake_backend::RpcRequest& request) {
      ++_markingsStored;
      return Json(request.params.value("p_id", std::string("marking-") + std::to_string(_markingsStored)));
    });
  }

  QThread _thread;
  std::size_t _markingsStored = 0;
};

// ---------------------------------------------------------------- NMEA

std::string twoDigits(int v) {
  char text[8];
  std::snprintf(text, sizeof text, "%02d", v);
  return text;
}

// "ddmm.mmmmm" (or "dddmm.mmmmm") of a positive angle.
std::string nmeaAngle(double degrees, int degreeDigits) {
  const int whole = static_cast<int>(degrees);
  const double minutes = (degrees - whole) * 60.0;
  char text[32];
  std::snprintf(text, sizeof text, "%0*d%08.5f", degreeDigits, whole, minutes);
  return text;
}

// The drive at second `s` of the shift: back and forth along the object's
// stems (62.00 … 62.02 N) at about 1.1 m/s.
std::pair<double, double> driveAt(std::int64_t s) {
  const std::int64_t leg = 2000;  // seconds one way
  const std::int64_t t = s % (2 * leg);
  const double along = t < leg ? static_cast<double>(t) : static_cast<double>(2 * leg - t);
  return {62.0 + along * 1e-5, 17.00003};
}

// RMC and GGA for `now` at second `s` of the shift.
std::vector<std::string> fixSentences(const shared_kernel::DateTime& now, std::int64_t s) {
  const auto [lat, lon] = driveAt(s);
  const std::int64_t secondsOfDay = (now.microsecondsSinceEpoch() / 1'000'000) % 86'400;
  const std::string time = twoDigits(static_cast<int>(secondsOfDay / 3600)) +
                           twoDigits(static_cast<int>(secondsOfDay / 60 % 60)) +
                           twoDigits(static_cast<int>(secondsOfDay % 60)) + ".00";
  const QDate date = QDateTime::fromMSecsSinceEpoch(now.microsecondsSinceEpoch() / 1000, Qt::UTC).date();
  const std::string day = twoDigits(date.day()) + twoDigits(date.month()) + twoDigits(date.year() % 100);
  const bool north = (s % 4000) < 2000;
  const std::string position = nmeaAngle(lat, 2) + ",N," + nmeaAngle(lon, 3) + ",E";
  using testing_support::SimulatedGpsReceiver;
  return {SimulatedGpsReceiver::sentence("GPRMC," + time + ",A," + position + ",2.1," + (north ? "0.0" : "180.0") +
                                         "," + day + ",,,A"),
          SimulatedGpsReceiver::sentence("GPGGA," + time + "," + position + ",1,09,0.8,121.0,M,22.1,M,,")};
}

// ---------------------------------------------------------------- the shift

struct Hour {
  ProcessFigures figures;
  std::size_t track = 0;
  // The followed load's track points and claimed logs.
  std::size_t loadTrack = 0;
  std::size_t claimed = 0;
  std::size_t logEntries = 0;
  // What the kept-by-design lists hold: the track's points and the
  // on-screen log's entries (their texts included).
  double byDesignMb = 0;
  std::size_t backendRows = 0;
  // The program's database: what SQLite's page cache holds, and the file's
  // pages (of which free).
  double sqliteCacheMb = 0;
  std::int64_t dbPages = 0;
  std::int64_t dbFreePages = 0;
  // The objects under the main window (widgets, layers, timers, …).
  std::size_t windowObjects = 0;
  double wallS = 0;
};

void BM_CompressedShift(benchmark::State& state) {
  int hours = 10;
  if (const char* text = std::getenv("SHIFT_BENCH_HOURS")) hours = std::max(1, std::atoi(text));
  auto& clock = simulated();

  for (auto _ : state) {
    std::string failure;
    testing_support::FakeSerialPorts::use().reset();
    testing_support::TempDir dir;
    foundation::KeyFileDataProtection protection(dir.file("keys/data-protection.key"));
    auto backendPeer = std::make_unique<BackendPeer>(clock);
    auto module = std::make_unique<ModuleOnPort>("ttyUSB0");
    auto receiver = std::make_unique<testing_support::SimulatedGpsReceiver>("ttyUSB1", 4800);
    receiver->greeting = fixSentences(clock.nowUtc(), 0);

    foundation::MemoryPreferences prefs;
    prefs.setString(ui::kStreetMapHostPreference, backendPeer->fake->url() + "/storage/v1/object/public/streetmap");
    // The process-wide objects (texts, preference cache, lightweight mode)
    // before any window, gone after the program, as brannoc makes them.
    services::ProcessWide processWide(prefs);
    ui::ProcessWideUi processWideUi;
    platform::ServiceRegistry registry;
    auto keys = std::make_shared<PressedKeys>();
    registry.put<platform::GlobalHotKeys>(keys);
    platform::WindowService windowService;
    startup::MainWindow window;

    services::BackendConnection::Setup backend;
    backend.backend = remote_db::BackendConfig(backendPeer->fake->url(), backendPeer->fake->key());
    const std::string documents = dir.path().string();
    backend.documentsFolder = [documents]() -> QCoro::Task<std::optional<std::string>> { co_return documents; };
    backend.seed = services::AssetsLoader("assets/db/app.db", dir.file("no-seed.db"));
    backend.client.clock = &clock;
    backend.client.timers = &clock;
    backend.client.dataProtection = &protection;
    backend.client.machineAccountDomain = kDomain;

    auto program = std::make_unique<program::Program>();
    program->provide(window);
    program->provide(registry);
    program->provide(windowService);
    program->provide<foundation::Preferences>(prefs);
    runner::installFeatures(*program, std::move(backend));

    auto check = [&](bool ok, const char* what) {
      if (!ok && failure.empty()) failure = what;
      return ok;
    };
    const auto setUpStart = Steady::now();
    check(settleTask(startup::runStartup(program->startup().steps(), &window), 60'000), "start-up did not end");

    auto& store = program->get<app_state::Store>();
    auto& client = program->get<quorvane_api::QuorvaneClient>();
    auto& sync = program->get<services::HarvestSync>();
    auto& gps = program->get<gps::Gps>();
    auto& pairing = program->once<services::MachinePairing>([&] {
      return std::make_unique<services::MachinePairing>(client, program->get<services::MachineSession>(), sync);
    });

    // The printer on its port, the machine paired and its first sync done.
    store.dispatch(app_state::ConnectionUserSelectedPortAction{"ttyUSB0"});
    check(settle([&] { return store.state()->printer->connected; }, 30'000), "the printer did not connect");
    check(settleTask(pairing.pair(kMachineNumber, kPairingKey), 30'000), "pairing did not end");
    check(!pairing.current().failure, "pairing failed");
    check(settle([&] { return sync.current().phase == services::HarvestSyncPhase::done; }, 60'000),
          "the first sync did not end");
    // The object chosen, the workspace with its map card open.
    check(settleTask(client.harvestSession.setActiveHarvestObject(shared_kernel::HarvestObjectId{kHarvestObject},
                                                                  std::nullopt),
                     30'000),
          "the object could not be chosen");
    program->get<ui::Router>().go(QStringLiteral("/quorvane"));
    ui::workspace::MapCard* card = nullptr;
    check(settle(
              [&] {
                card = window.findChild<ui::workspace::MapCard*>();
                return card && card->controller().loadingDone() &&
                       card->controller().allStems()->size() == static_cast<std::size_t>(kStems);
              },
              60'000),
          "the map card did not show the object's stems");
    // The receiver found and its fixes coming in.
    check(settle([&] { return gps.currentPositionCubit().current().position.has_value(); }, 60'000),
          "no GPS position");
    // A load of both assortments, followed from here to the end.
    auto& forwarding = program->get<services::ForwardingService>();
    std::string loadId;
    {
      auto starting = client.forwarding.startLoad({"product:" + std::to_string(kMachine) + ":1",
                                                   "product:" + std::to_string(kMachine) + ":2"},
                                                  kHarvestObject, std::nullopt, kOrganization);
      auto started = foundation::startPending(std::move(starting));
      if (check(settle([&] { return started->done(); }, 30'000), "the load could not be started")) {
        try {
          loadId = started->take().id;
        } catch (const std::exception&) {
          check(false, "the load could not be started");
        }
      }
    }
    check(settle([&] { return forwarding.progress() && forwarding.progress()->load.id == loadId; }, 30'000),
          "the load is not followed");
    const double setUpS = msBetween(setUpStart, Steady::now()) / 1000.0;

    std::vector<Hour> table;
    int prints = 0, fixes = 0, syncs = 0, lateFixes = 0, failedPrints = 0, failedSyncs = 0, questionWaits = 0;
    // Every press of the print key prints, answers the assortment question
    // showing as the key goes down, or is told on screen why not (a print
    // outcome with an error); the presses are counted against those.
    int presses = 0, answered = 0, toldWhyNot = 0;
    const int modulePrintsAtStart = module->module.entities().prints;
    const auto shiftStart = Steady::now();
    auto hourFigures = [&] {
      Hour hour;
      quiesce(client.localDatabase().database());
      hour.figures = processFigures();
      hour.track = gps.trackLogCubit().size();
      hour.loadTrack = forwarding.trackPoints().size();
      hour.claimed = forwarding.claimed().size();
      hour.logEntries = store.state()->logState ? store.state()->logState->entries.size() : 0;
      std::size_t logBytes = 0;
      if (store.state()->logState) {
        for (const auto& entry : store.state()->logState->entries) {
          logBytes += sizeof entry + entry.tag.capacity() + entry.message.capacity();
        }
      }
      hour.byDesignMb = static_cast<double>(hour.track * sizeof(shared_kernel::LatLng) +
                                            hour.loadTrack * sizeof(shared_kernel::LatLng) + logBytes) /
                        (1024.0 * 1024.0);
      backendPeer->inPeer([&] {
        for (const char* name : {"machine_event", "machine_status"}) {
          hour.backendRows += backendPeer->fake->table(name).size();
        }
        hour.backendRows += backendPeer->markingsStored();
      });
      {
        auto reading = client.localDatabase().database().run([](local_db::Session& session) {
          sqlite3* db = session.connection().handle();
          int used = 0, highest = 0;
          sqlite3_db_status(db, SQLITE_DBSTATUS_CACHE_USED, &used, &highest, 0);
          auto integer = [&](const char* pragma) {
            return local_db::readInteger(session.select(pragma)[0].at(std::size_t{0}));
          };
          return std::array<std::int64_t, 3>{used, integer("PRAGMA page_count"), integer("PRAGMA freelist_count")};
        });
        auto pending = foundation::startPending(std::move(reading));
        if (settle([&] { return pending->done(); }, 10'000)) {
          const auto figures = pending->take();
          hour.sqliteCacheMb = static_cast<double>(figures[0]) / (1024.0 * 1024.0);
          hour.dbPages = figures[1];
          hour.dbFreePages = figures[2];
        }
      }
      hour.windowObjects = static_cast<std::size_t>(window.findChildren<QObject*>().size());
      hour.wallS = msBetween(shiftStart, Steady::now()) / 1000.0;
      writeMallocInfo(table.size());
      return hour;
    };
    table.push_back(hourFigures());  // hour 0: signed in, the card open

    app().measuring = true;
    app().longestMs = 0;
    app().longestMsCpu = 0;
    app().longestCpuMs = 0;
    app().overBudget = 0;
    app().overBudgetCpu = 0;
    app().overBudgetKinds.clear();
    const std::int64_t shiftSeconds = static_cast<std::int64_t>(hours) * 3600;
    for (std::int64_t s = 1; s <= shiftSeconds && failure.empty(); ++s) {
      app().second = s;
      // A fix each second.
      const std::size_t trackBefore = gps.trackLogCubit().size();
      if (!forwarding.progress() || forwarding.progress()->load.id != loadId) failure = "the load is no longer followed";
      receiver->sendLines(fixSentences(clock.nowUtc(), s));
      const auto secondStart = clock.monotonic();
      if (settle([&] { return gps.trackLogCubit().size() > trackBefore; }, 2'000)) {
        ++fixes;
      } else if (++lateFixes > 20) {
        failure = "fixes stopped landing on the track";
      }
      // The print key every 30 s.
      if (s % 30 == 0) {
        // A press while the question which assortment the last marking was
        // is still shown answers it and prints nothing: the driver waits
        // until it has gone (it shows 5 s a candidate; it comes late when
        // the program's database work lags behind the simulated clock).
        if (forwarding.question()) {
          ++questionWaits;
          settle([&] { return !forwarding.question(); }, 30'000);
        }
        const int printed = module->module.entities().prints;
        const auto outcomeBefore = store.state()->printer->marking->completedAt;
        const auto toldOnScreen = [&] {
          const auto& marking = *store.state()->printer->marking;
          return marking.completedAt != outcomeBefore && marking.error.has_value();
        };
        const bool answers = forwarding.question().has_value();
        ++presses;
        if (!keys->press("down")) failure = "the print key is not registered";
        if (answers) {
          if (settle([&] { return !forwarding.question(); }, 10'000)) ++answered;
        } else if (settle([&] { return module->module.entities().prints > printed || toldOnScreen(); }, 10'000)) {
          if (module->module.entities().prints > printed) {
            ++prints;
          } else {
            ++toldWhyNot;
          }
        } else if (++failedPrints > 3) {
          failure = "prints stopped reaching the module";
        }
      }
      // A sync every 5 minutes.
      if (s % 300 == 0) {
        auto drained = client.machineEvents.drain();
        const bool drainedOk = settleTask(std::move(drained), 60'000);
        auto synced = sync.sync();
        if (drainedOk && settleTask(std::move(synced), 60'000) &&
            sync.current().phase == services::HarvestSyncPhase::done) {
          ++syncs;
        } else if (++failedSyncs > 3) {
          failure = "syncs keep failing";
        }
      }
      // The peers keep no record of what they were sent.
      if (s % 60 == 0) {
        module->module.clearReceived();
        backendPeer->inPeer([&] { backendPeer->fake->clearRequests(); });
      }
      // The rest of the second.
      const auto used = clock.monotonic() - secondStart;
      if (used < 1s) advance(std::chrono::duration_cast<std::chrono::microseconds>(1s - used));
      if (s % 3600 == 0) table.push_back(hourFigures());
    }
    app().measuring = false;
    const double wallS = msBetween(shiftStart, Steady::now()) / 1000.0;
    // A press still on its way prints meanwhile; what then is neither
    // printed, an answer nor told is a press the program dropped.
    const auto modulePrints = [&] { return module->module.entities().prints - modulePrintsAtStart; };
    settle([&] { return modulePrints() >= presses - answered - toldWhyNot; }, 10'000);
    const int unexplained = presses - answered - toldWhyNot - modulePrints();
    if (unexplained != 0 && failure.empty()) {
      failure = std::to_string(unexplained) + " of " + std::to_string(presses) +
                " presses neither printed, answered the question nor told the operator why not";
    }
    state.SetIterationTime(wallS);

    std::printf("\nshift_bench: a %d-hour shift, set-up %.1f s, shift %.1f s of wall time\n", hours, setUpS, wallS);
    std::printf(
        "hour   rss_mb  heap_mb  trimmed_mb   fds  threads   track  load_track  claimed  log_entries  by_design_mb  "
        "backend_rows  sqlite_cache_mb  db_pages  db_free  window_objects   wall_s\n");
    for (std::size_t h = 0; h < table.size(); ++h) {
      const Hour& row = table[h];
      std::printf("%4zu %8.1f %8.1f %11.1f %5d %8d %7zu %11zu %8zu %12zu %13.2f %13zu %16.2f %9lld %8lld %15zu %8.1f\n",
                  h, row.figures.rssMb, row.figures.heapMb, row.figures.trimmedRssMb, row.figures.fds,
                  row.figures.threads, row.track, row.loadTrack, row.claimed, row.logEntries, row.byDesignMb,
                  row.backendRows, row.sqliteCacheMb, static_cast<long long>(row.dbPages),
                  static_cast<long long>(row.dbFreePages), row.windowObjects, row.wallS);
    }
    std::printf(
        "longest UI-thread stall %.2f ms wall, %.2f ms UI-thread CPU (%s); most UI-thread CPU in one turn %.2f ms; "
        "%d turns over %.0f ms\n",
        app().longestMs, app().longestMsCpu, app().longestWhat.c_str(), app().longestCpuMs, app().overBudget,
        TimedApplication::kBudgetMs);
    std::printf("%d turns over %.0f ms of UI-thread CPU\n", app().overBudgetCpu, TimedApplication::kBudgetMs);
    for (const auto& [kind, seen] : app().overBudgetKinds) {
      std::printf("  %6d x, longest %7.2f ms CPU: %s\n", seen.count, seen.longestCpuMs, kind.c_str());
    }
    std::printf(
        "presses %d: printed %d (%d in their wait), answered the assortment question %d, told why not %d, "
        "unexplained %d (%d waited for an open question); fixes %d (late %d), syncs %d (failed %d)\n",
        presses, modulePrints(), prints, answered, toldWhyNot, unexplained, questionWaits, fixes, lateFixes, syncs,
        failedSyncs);
    if (table.size() > 2) {
      const auto& first = table[1].figures;
      const auto& last = table.back().figures;
      std::printf("growth from hour 1 to hour %zu: rss %+.1f %%, fds %+.1f %%, threads %+.1f %%\n", table.size() - 1,
                  growthPct(first.rssMb, last.rssMb), growthPct(first.fds, last.fds),
                  growthPct(first.threads, last.threads));
      const double byDesign = table.back().byDesignMb - table[1].byDesignMb;
      std::printf("of it kept by design (track, on-screen log): %.2f MB; rss less that %+.1f %%; heap in use %+.1f %%\n",
                  byDesign, growthPct(first.rssMb, last.rssMb - byDesign),
                  growthPct(first.heapMb, last.heapMb));
    }
    std::fflush(stdout);
    // Leaves here, the program still up: a heap profiler then lists what
    // the shift left held as not freed, by allocation site (at once, with
    // no static destructors: they would free the toolkit's caches first).
    if (std::getenv("SHIFT_BENCH_EXIT_HELD")) std::_Exit(0);

    for (std::size_t h = 1; h < table.size(); ++h) {
      const std::string n = std::to_string(h);
      state.counters["rss_mb_h" + n] = table[h].figures.rssMb;
      state.counters["fds_h" + n] = table[h].figures.fds;
      state.counters["threads_h" + n] = table[h].figures.threads;
      state.counters["heap_mb_h" + n] = table[h].figures.heapMb;
    }
    if (table.size() > 2) {
      const auto& first = table[1].figures;
      const auto& last = table.back().figures;
      state.counters["rss_growth_pct"] = growthPct(first.rssMb, last.rssMb);
      state.counters["fds_growth_pct"] = growthPct(first.fds, last.fds);
      state.counters["threads_growth_pct"] = growthPct(first.threads, last.threads);
      state.counters["rss_growth_less_by_design_pct"] =
          growthPct(first.rssMb, last.rssMb - (table.back().byDesignMb - table[1].byDesignMb));
      state.counters["heap_growth_pct"] = growthPct(first.heapMb, last.heapMb);
    }
    state.counters["longest_stall_ms"] = app().longestMs;
    state.counters["longest_stall_cpu_ms"] = app().longestMsCpu;
    state.counters["most_turn_cpu_ms"] = app().longestCpuMs;
    state.counters["turns_over_16ms"] = app().overBudget;
    state.counters["turns_over_16ms_cpu"] = app().overBudgetCpu;
    state.counters["presses"] = presses;
    state.counters["prints"] = modulePrints();
    state.counters["answered"] = answered;
    state.counters["told_why_not"] = toldWhyNot;
    state.counters["unexplained_presses"] = unexplained;
    state.counters["fixes"] = fixes;
    state.counters["syncs"] = syncs;
    state.counters["setup_s"] = setUpS;
    state.counters["wall_s"] = wallS;
    state.SetLabel("longest stall: " + app().longestWhat);

    // The last markings reach the backend before the program goes (an
    // upload still running at shut-down outlives the backend client).
    auto markingsStored = [&] {
      std::size_t stored = 0;
      backendPeer->inPeer([&] { stored = backendPeer->markingsStored(); });
      return stored;
    };
    const std::size_t printedMarkings = static_cast<std::size_t>(module->module.entities().prints);
    settle([&] { return markingsStored() >= printedMarkings; }, 10'000);
    // The program goes before its peers.
    settleTask(program->shutDown(), 30'000);
    program.reset();
    settle([] { return app_chains::ConnectionChain::liveConnections() == 0; }, 5'000);
    receiver.reset();
    module.reset();
    backendPeer.reset();
    testing_support::FakeSerialPorts::use().reset();
    if (!failure.empty()) {
      state.SkipWithError(failure.c_str());
      break;
    }
  }
}
BENCHMARK(BM_CompressedShift)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  // The whole program runs on simulated time.
  foundation::replaceSystemClock(&simulated());
  foundation::replaceSystemTimers(&simulated());
  TimedApplication application(argc, argv);
  QCoreApplication::setApplicationVersion(QStringLiteral("1.0.0+26112501"));
  return bench_support::runQtBenchmarks(argc, argv);
}
