// Round trip of module commands through PacketProtocol, the provider, a
// pseudo-terminal (test libserialport) and the simulated module answering at
// once; and the same over an in-memory link, which leaves only the engine,
// the simulator and the event loop. At 57600 baud (10 bits a byte) a PING
// and its answer (7 + 18 bytes) take 4.3 ms on the wire; a print (a 16-
// character print string and PRINT, with their answers: 46 bytes) 8.0 ms.
#include <chrono>

#include <benchmark/benchmark.h>

#include "communication/protocol/osi_stack/byte_list_to_token_list.h"
#include "communication/protocol/osi_stack/physical_bytes.h"
#include "communication/protocol/packet_protocol.h"
#include "communication/protocol/quarnel_meta.h"
#include "latency_stats.h"
#include "testing/log_capture.h"
#include "testing/module_rig.h"
#include "testing/module_simulator.h"
#include "testing/run_task.h"

using namespace communication;
using testing_support::ModuleRig;
using testing_support::runTask;

namespace {

const std::string kPrintString = "ACME\nID 12345678";

QCoro::Task<> printOnce(const QuarnelMeta& meta) {
  auto set = meta.printString.set(kPrintString);
  co_await std::move(set);
  auto print = meta.print.execute("");
  co_await std::move(print);
}

void roundTrips(benchmark::State& state, ModuleRig::Path path, bool print) {
  ModuleRig rig(path, "ttyBENCH1");
  testing_support::LogCapture log;  // keeps the engine's lines off the console
  PacketProtocol engine(rig.provider(), {}, nullptr, log.logger());
  QuarnelMeta meta(
      [&](QuarnelCommandId command, Bytes payload) { return engine.sendCommand(command, std::move(payload)); },
      log.logger());
  LatencyStats stats;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    if (print) {
      runTask(printOnce(meta));
    } else {
      runTask(engine.sendCommandRaw(51, {}));
    }
    stats.add(std::chrono::steady_clock::now() - start);
  }
  stats.report(state);
}

void BM_PingOverPseudoTerminal(benchmark::State& state) { roundTrips(state, ModuleRig::Path::pseudoTerminal, false); }
void BM_PrintOverPseudoTerminal(benchmark::State& state) { roundTrips(state, ModuleRig::Path::pseudoTerminal, true); }
void BM_PingInMemory(benchmark::State& state) { roundTrips(state, ModuleRig::Path::memory, false); }
void BM_PrintInMemory(benchmark::State& state) { roundTrips(state, ModuleRig::Path::memory, true); }

// The engine's pure byte work for one command: build the frame, split and
// parse the answer.
void BM_FrameWorkPerCommand(benchmark::State& state) {
  const Bytes answer = testing_support::moduleFrameBytes(7, 1, 0, {0, 1, 0, 1, 0x5A, 0, 0, 0, 1, 0x2C});
  ByteListToTokenList splitter;
  for (auto _ : state) {
    benchmark::DoNotOptimize(commandFrameBytes(7, {QuarnelCommandId::PING, {}}));
    for (const auto& frame : splitter.feed(answer)) benchmark::DoNotOptimize(parseResponseFrame(frame));
  }
}

BENCHMARK(BM_PingOverPseudoTerminal)->Unit(benchmark::kMicrosecond)->Iterations(2000);
BENCHMARK(BM_PrintOverPseudoTerminal)->Unit(benchmark::kMicrosecond)->Iterations(1000);
BENCHMARK(BM_PingInMemory)->Unit(benchmark::kMicrosecond)->Iterations(5000);
BENCHMARK(BM_PrintInMemory)->Unit(benchmark::kMicrosecond)->Iterations(5000);
BENCHMARK(BM_FrameWorkPerCommand)->Unit(benchmark::kNanosecond);

}  // namespace
