// The whole flash of a 64 KiB image (512 pieces of 128 bytes) through the
// engine, the provider, a pseudo-terminal and the simulated module's
// bootloader answering at once. The pause between mode polls is shortened to
// 10 ms (500 ms in the product, where leaving the bootloader waits one pause
// before the first poll). On a real 57600-baud line the pieces alone take
// about 12.5 s of wire time (64 KiB plus 8 bytes of framing per piece, and
// the 8-byte answers).
//
// Beside it, the floor: the same 512 frames written straight to the
// pseudo-terminal, each after the module's answer to the one before has been
// read back whole, with no provider, engine or flasher in between. The
// flash's time over the floor's is what the link's own layers cost.
//
// The whole flash also goes into the bootloader, leaves it after a pause and
// polls the new firmware; the floor does none of that. So the two compare by
// `pieces_ms` (all pieces of one run) and by the median piece (`p50_us`).
//
// In both, the simulated module runs on a thread of its own with its own
// event loop, as the real module is a device of its own: its work is not
// counted against the application's side.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>

#include <QAbstractEventDispatcher>
#include <QThread>

#include <benchmark/benchmark.h>

#include "communication/bootloader/module_flasher.h"
#include "latency_stats.h"
#include "communication/protocol/osi_stack/physical_bytes.h"
#include "testing/log_capture.h"
#include "serialport/usb_serial_data_provider.h"
#include "testing/fake_serial_ports.h"
#include "testing/module_link.h"
#include "testing/module_simulator.h"
#include "testing/pty_pair.h"
#include "testing/run_task.h"

using namespace communication;
using namespace std::chrono_literals;

namespace {

// The time of all 512 pieces, per run, in milliseconds.
void reportPiecesTotal(benchmark::State& state, std::chrono::steady_clock::duration total) {
  state.counters["pieces_ms"] = benchmark::Counter(std::chrono::duration<double, std::milli>(total).count(),
                                                   benchmark::Counter::kAvgIterations);
}

// One piece of the floor with blocking calls: the frame out, then reads
// until the answer's frame is whole: the start byte, then LEN (two bytes) and
// LEN + 1 more bytes, escapes taken out. (Counting a fixed 8 bytes instead
// would fall behind by one byte at every answer with an escaped byte, and
// from then on each read would return an earlier answer without waiting for
// the module.)
bool floorRoundTrip(int fd, const foundation::Bytes& frame) {
  if (::write(fd, frame.data(), frame.size()) != static_cast<ssize_t>(frame.size())) return false;
  std::uint8_t answer[64];
  std::size_t got = 0;
  std::size_t whole = 0;
  std::size_t lenHigh = 0;
  bool started = false;
  bool escaped = false;
  while (!started || got < 2 || got < whole) {
    const ssize_t n = ::read(fd, answer, sizeof answer);
    if (n <= 0) return false;
    for (ssize_t i = 0; i < n; ++i) {
      const std::uint8_t b = answer[i];
      if (!escaped && b == kStartByte) {
        started = true;
        got = 0;
        continue;
      }
      if (!escaped && b == kEscapeByte) {
        escaped = true;
        continue;
      }
      escaped = false;
      if (!started) continue;
      ++got;
      if (got == 1) lenHigh = b;
      if (got == 2) whole = ((lenHigh << 8) | b) + 3;
    }
  }
  return true;
}

// The floor's 512 frames: the image's pieces with frame ids 1..250, 1, ...
std::vector<foundation::Bytes> floorFrames() {
  std::vector<foundation::Bytes> frames;
  for (int offset = 0, id = 1; offset < 64 * 1024; offset += 128, id = id % 250 + 1) {
    foundation::Bytes piece;
    for (int i = offset; i < offset + 128; ++i) piece.push_back(static_cast<std::uint8_t>(i * 13));
    frames.push_back(commandFrameBytes(id, {QuarnelCommandId::PROG_FLASH_MEM, piece}));
  }
  return frames;
}

// A simulated module in its own thread, answering on the master side of a
// pseudo-terminal.
class ModuleThread {
 public:
  explicit ModuleThread(int masterFd, bool inBootloader) {
    _context.moveToThread(&_thread);
    _thread.start();
    QMetaObject::invokeMethod(
        &_context,
        [&] {
          _link = std::make_unique<testing_support::PtyEndpoint>(masterFd);
          _module = std::make_unique<testing_support::SimulatedModule>(*_link);
          _module->entities().inBootloader = inBootloader;
        },
        Qt::BlockingQueuedConnection);
  }
  ~ModuleThread() {
    QMetaObject::invokeMethod(
        &_context,
        [&] {
          _module.reset();
          _link.reset();
        },
        Qt::BlockingQueuedConnection);
    _thread.quit();
    _thread.wait();
  }
  // Runs `fn` on the module's thread with the module's entities.
  template <typename Fn>
  void withEntities(Fn fn) {
    QMetaObject::invokeMethod(
        &_context, [&] { fn(_module->entities()); },
        Qt::BlockingQueuedConnection);
  }

 private:
  QThread _thread;
  QObject _context;  // lives in the module's thread
  std::unique_ptr<testing_support::PtyEndpoint> _link;
  std::unique_ptr<testing_support::SimulatedModule> _module;
};

void BM_Flash64KiBOverPseudoTerminal(benchmark::State& state) {
  testing_support::PtyPair pty;
  auto& ports = testing_support::FakeSerialPorts::use();
  ports.declare("ttyBENCHFLASH", pty.devicePath());
  ModuleThread module(pty.masterFd(), false);
  testing_support::LogCapture log;
  serialport::UsbSerialDataProvider provider(log.logger());
  if (!testing_support::runTask(provider.open("ttyBENCHFLASH"))) {
    state.SkipWithError("could not open the pseudo-terminal");
    return;
  }
  PacketProtocol engine(provider, {}, nullptr, log.logger());
  IntelHex image;
  image.start = ModuleFlasher::kFirmwareStart;
  for (int i = 0; i < 64 * 1024; ++i) image.data.push_back(static_cast<std::uint8_t>(i * 13));
  // The time of each piece (from one progress report to the next): its
  // median stays readable on a busy machine.
  LatencyStats pieces;
  // From the start of the load to the last piece's answer: the pieces with
  // the two exchanges before them that find the module's mode, without the
  // pause and polls that follow the last piece.
  std::chrono::steady_clock::duration piecesTotal{};
  for (auto _ : state) {
    ModuleFlasher flasher(engine, ModuleFlasherOptions{128, 5, 15000ms, 10ms});
    const auto loadStart = std::chrono::steady_clock::now();
    auto last = loadStart;
    bool first = true;
    const auto onProgress = [&](double) {
      const auto now = std::chrono::steady_clock::now();
      if (!first) pieces.add(now - last);
      first = false;
      last = now;
    };
    testing_support::runTask(flasher.load(image, onProgress), 120s);
    piecesTotal += last - loadStart;
    bool same = false;
    module.withEntities([&](testing_support::SimulatedModule::Entities& entities) {
      same = entities.flashed == image.data;
      entities.flashed.clear();
    });
    if (!same) state.SkipWithError("flashed bytes differ");
  }
  pieces.report(state);
  reportPiecesTotal(state, piecesTotal);
  testing_support::runTask(provider.close());
  ports.remove("ttyBENCHFLASH");
}
BENCHMARK(BM_Flash64KiBOverPseudoTerminal)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_RawFloor64KiBOverPseudoTerminal(benchmark::State& state) {
  testing_support::PtyPair pty;
  ModuleThread module(pty.masterFd(), true);
  const int fd = ::open(pty.devicePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    state.SkipWithError("could not open the pseudo-terminal");
    return;
  }
  LatencyStats pieces;
  std::chrono::steady_clock::duration piecesTotal{};
  const std::vector<foundation::Bytes> frames = floorFrames();
  for (auto _ : state) {
    module.withEntities([](testing_support::SimulatedModule::Entities& entities) { entities.flashed.clear(); });
    // The application's side with blocking calls: a frame out, its answer in.
    bool failed = false;
    std::vector<std::chrono::steady_clock::duration> times;
    times.reserve(frames.size());
    const auto loopStart = std::chrono::steady_clock::now();
    for (const auto& frame : frames) {
      const auto start = std::chrono::steady_clock::now();
      if (!floorRoundTrip(fd, frame)) {
        failed = true;
        break;
      }
      times.push_back(std::chrono::steady_clock::now() - start);
    }
    piecesTotal += std::chrono::steady_clock::now() - loopStart;
    if (failed) state.SkipWithError("the pseudo-terminal failed");
    for (std::size_t i = 1; i < times.size(); ++i) pieces.add(times[i]);
  }
  pieces.report(state);
  reportPiecesTotal(state, piecesTotal);
  // The module takes a piece before it answers, so every piece is in once
  // the last answer has been read.
  std::size_t taken = 0;
  module.withEntities([&](testing_support::SimulatedModule::Entities& entities) { taken = entities.flashed.size(); });
  if (taken != 64u * 1024u) state.SkipWithError("not every piece was taken");
  ::close(fd);
}
BENCHMARK(BM_RawFloor64KiBOverPseudoTerminal)->Unit(benchmark::kMillisecond)->Iterations(5);

// The flash and the floor in turn, piece by piece, on two pseudo-terminals
// with a module thread each: in the flash's report of each piece, one piece
// of the floor goes out and back. The two meet the machine's load at the same
// moments, so their ratio holds on a busy machine, where the runs above swing
// by several times from one run to the next. A flash piece is timed from the
// end of the floor piece before it to its own report.
void BM_FlashBesideFloorPieceByPiece(benchmark::State& state) {
  testing_support::PtyPair flashPty;
  testing_support::PtyPair floorPty;
  auto& ports = testing_support::FakeSerialPorts::use();
  ports.declare("ttyBENCHPAIRED", flashPty.devicePath());
  ModuleThread flashModule(flashPty.masterFd(), false);
  ModuleThread floorModule(floorPty.masterFd(), true);
  const int fd = ::open(floorPty.devicePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  testing_support::LogCapture log;
  serialport::UsbSerialDataProvider provider(log.logger());
  if (fd < 0 || !testing_support::runTask(provider.open("ttyBENCHPAIRED"))) {
    state.SkipWithError("could not open the pseudo-terminals");
    if (fd >= 0) ::close(fd);
    return;
  }
  PacketProtocol engine(provider, {}, nullptr, log.logger());
  IntelHex image;
  image.start = ModuleFlasher::kFirmwareStart;
  for (int i = 0; i < 64 * 1024; ++i) image.data.push_back(static_cast<std::uint8_t>(i * 13));
  const std::vector<foundation::Bytes> frames = floorFrames();
  LatencyStats flashPieces;
  LatencyStats floorPieces;
  for (auto _ : state) {
    floorModule.withEntities([](testing_support::SimulatedModule::Entities& entities) { entities.flashed.clear(); });
    ModuleFlasher flasher(engine, ModuleFlasherOptions{128, 5, 15000ms, 10ms});
    std::size_t next = 0;
    bool failed = false;
    bool first = true;
    auto last = std::chrono::steady_clock::now();
    const auto onProgress = [&](double) {
      const auto now = std::chrono::steady_clock::now();
      if (!first) flashPieces.add(now - last);
      first = false;
      if (next < frames.size()) {
        const auto start = std::chrono::steady_clock::now();
        if (floorRoundTrip(fd, frames[next++])) {
          if (next > 1) floorPieces.add(std::chrono::steady_clock::now() - start);
        } else {
          failed = true;
        }
      }
      last = std::chrono::steady_clock::now();
    };
    testing_support::runTask(flasher.load(image, onProgress), 120s);
    if (failed) state.SkipWithError("the floor's pseudo-terminal failed");
    bool same = false;
    flashModule.withEntities([&](testing_support::SimulatedModule::Entities& entities) {
      same = entities.flashed == image.data;
      entities.flashed.clear();
    });
    std::size_t taken = 0;
    floorModule.withEntities([&](testing_support::SimulatedModule::Entities& entities) { taken = entities.flashed.size(); });
    if (!same || taken != 64u * 1024u) state.SkipWithError("flashed bytes differ");
  }
  const double flash = flashPieces.quantile(0.5);
  const double floor = floorPieces.quantile(0.5);
  state.counters["flash_p50_us"] = flash;
  state.counters["floor_p50_us"] = floor;
  state.counters["ratio"] = floor > 0 ? flash / floor : 0;
  testing_support::runTask(provider.close());
  ports.remove("ttyBENCHPAIRED");
  ::close(fd);
}
BENCHMARK(BM_FlashBesideFloorPieceByPiece)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
