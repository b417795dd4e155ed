// One print through the whole chain: the print key's native X event into the
// hot-key filter, the app chain, the store, the printer chain, the packet
// protocol and the provider, out on a pseudo-terminal to the simulated
// module, and back until the print's completion is in the store. Measured:
// key to the first byte of SET_PRINT_STRING on the line, and key to the
// completion after PRINT's answer. The goal is well under 2 ms to the first
// byte (the wire time of one print at 57600 baud is about 8 ms).
//
// The keys are grabbed on an X server that the program starts for itself
// (Xvfb on a display it picks); without Xvfb the benchmark is skipped.
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>
#include <iostream>
#include <memory>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QStandardPaths>
#include <QTest>
#include <X11/keysym.h>
#include <benchmark/benchmark.h>

#include "bench_log_file.h"
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include "chains/app_chain.h"
#include "chains/connection_chain.h"
#include "chains/printer_chain.h"
#include "foundation/preferences.h"
#include "latency_stats.h"
#include "services/process/process_wide.h"
#include "state/init_store.h"
#include "state/saved_state.h"
#include "testing/fake_serial_ports.h"
#include "testing/log_capture.h"
#include "testing/manual_clock.h"
#include "testing/module_link.h"
#include "testing/module_simulator.h"
#include "testing/pty_pair.h"

using namespace std::chrono_literals;
using namespace app_state;
using namespace app_chains;

namespace {

bool gHaveX = false;

xcb_keycode_t tabKeycode() {
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(x11->connection());
  xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols, XK_Tab);
  const xcb_keycode_t code = codes ? codes[0] : 0;
  free(codes);
  xcb_key_symbols_free(symbols);
  return code;
}

void BM_HotKeyToModule(benchmark::State& state) {
  if (!gHaveX) {
    state.SkipWithError("no X server (Xvfb) to grab the keys on");
    return;
  }
  auto& ports = testing_support::FakeSerialPorts::use();
  testing_support::PtyPair pty;
  ports.declare("ttyBENCH9", pty.devicePath());
  testing_support::PtyEndpoint farEnd(pty.masterFd());
  testing_support::SimulatedModule module(farEnd);
  testing_support::ManualClock clock;
  foundation::MemoryPreferences preferences;
  testing_support::LogCapture log;

  auto initial = AppState::initial(clock.nowLocal());
  initial = initial->copyWith(
      {.persistenceState = initial->persistenceState->copyWith({.lastConnectedPort = "ttyBENCH9"})});
  preferences.setString(kSavedStateKey, initial->toJson());

  auto keys = platform::X11HotKeys::forApplication(log.logger());
  communication::ModuleFirmwareUpdate update{
      nullptr, nullptr,
      communication::ModuleFirmwareUpdate::Collaborators{
          [](const std::string&) { return std::optional<communication::BundledFirmware>(); },
          [](communication::PacketProtocol& p) { return std::make_unique<communication::ModuleFlasher>(p); }}};
  ConnectionChainOptions options;
  options.xbeeGuardTime = 1ms;
  options.xbeeLineTimeout = 50ms;
  {
    StoreSetup setup{preferences, clock, clock, log.logger(), {}};
    setup.chains.push_back(std::make_unique<ConnectionChain>(
        ConnectionChainCollaborators{
            .preferences = preferences, .firmwareUpdate = &update, .clock = clock, .timers = clock, .log = log.logger()},
        options));
    setup.chains.push_back(
        std::make_unique<AppChain>(AppChainCollaborators{.hotKeys = keys.get(), .clock = clock, .log = log.logger()}));
    setup.chains.push_back(
        std::make_unique<PrinterChain>(PrinterChainCollaborators{.clock = clock, .timers = clock, .log = log.logger()}));
    auto store = createStore(std::move(setup));
    store->dispatch(SetMarkingContractorAction{"ACME"});
    store->dispatch(SetMarkingIdAction{"12345678"});

    QElapsedTimer waited;
    waited.start();
    while (!store->state()->printer->connected && waited.elapsed() < 20000) {
      (void)QTest::qWaitFor([&] { return store->state()->printer->connected; }, 20);
      clock.advance(250ms);
    }
    if (!store->state()->printer->connected) {
      state.SkipWithError("the module did not connect");
      return;
    }

    xcb_key_press_event_t press{};
    press.response_type = XCB_KEY_PRESS;
    press.detail = tabKeycode();
    press.state = XCB_MOD_MASK_CONTROL;

    std::optional<std::chrono::steady_clock::time_point> firstByte;
    QObject::connect(&farEnd, &testing_support::ModuleLink::received, [&] {
      if (!firstByte) firstByte = std::chrono::steady_clock::now();
    });
    int completions = 0;
    QObject::connect(store.get(), &Store::stateChanged, [&, last = std::optional<shared_kernel::DateTime>()](
                                                             const AppStatePtr& s) mutable {
      if (s->printer->marking->completedAt != last) {
        last = s->printer->marking->completedAt;
        ++completions;
      }
    });

    LatencyStats toFirstByte;
    LatencyStats toAnswer;
    for (auto _ : state) {
      firstByte.reset();
      const int before = completions;
      clock.advance(1ms);  // a new completion time for each print
      const auto start = std::chrono::steady_clock::now();
      keys->handleNativeEvent(&press);
      while (completions == before) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
      const auto end = std::chrono::steady_clock::now();
      if (firstByte) toFirstByte.add(*firstByte - start);
      toAnswer.add(end - start);
    }
    benchmark::State& s = state;
    toFirstByte.report(s);
    const double firstP50 = s.counters["p50_us"], firstP99 = s.counters["p99_us"];
    toAnswer.report(s);
    s.counters["answer_p50_us"] = s.counters["p50_us"];
    s.counters["answer_p99_us"] = s.counters["p99_us"];
    s.counters["first_byte_p50_us"] = firstP50;
    s.counters["first_byte_p99_us"] = firstP99;
    s.counters.erase("p50_us");
    s.counters.erase("p99_us");
  }
  ports.remove("ttyBENCH9");
}

BENCHMARK(BM_HotKeyToModule)->Unit(benchmark::kMicrosecond)->Iterations(500);

// Xvfb on a display it picks itself, kept running until the program ends;
// its process id, or 0 when there is no Xvfb.
pid_t startXvfb() {
  const QString binary = QStandardPaths::findExecutable("Xvfb");
  if (binary.isEmpty()) return 0;
  int fds[2];
  if (pipe(fds) != 0) return 0;
  const std::string path = binary.toStdString();
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    const std::string fd = std::to_string(fds[1]);
    execl(path.c_str(), "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "640x480x24", "-nolisten", "tcp",
          static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  std::string out;
  char c = 0;
  while (pid > 0 && read(fds[0], &c, 1) == 1 && c != '\n') out += c;
  close(fds[0]);
  if (pid <= 0 || out.empty()) return 0;
  setenv("DISPLAY", (":" + out).c_str(), 1);
  setenv("QT_QPA_PLATFORM", "xcb", 1);
  return pid;
}

}  // namespace

int main(int argc, char** argv) {
  // Started before the application, which picks its platform once.
  const pid_t xvfb = startXvfb();
  if (!xvfb) {
    std::cerr << "no Xvfb: the hot-key benchmark is skipped\n";
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
  }
  QGuiApplication app(argc, argv);
  services::ProcessWide processWide;
  gHaveX = xvfb && QGuiApplication::platformName() == "xcb";
  const std::string format = bench_support::benchmarkFormat(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  bench_support::LogLinesToFile logLines(argv[0]);
  bench_support::runBenchmarks(logLines, format);
  benchmark::Shutdown();
  if (xvfb) {
    kill(xvfb, SIGTERM);
    waitpid(xvfb, nullptr, 0);
  }
  return 0;
}
