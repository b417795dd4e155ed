// Time from a chunk written by the application (UsbSerialDataProvider) to its
// arrival at the far end of a pseudo-terminal: the writer's batching and the
// port write, as a print command would see them.
#include <chrono>

#include <QCoreApplication>
#include <QEventLoop>
#include <benchmark/benchmark.h>

#include "latency_stats.h"
#include "serialport/usb_serial_data_provider.h"
#include "testing/fake_serial_ports.h"
#include "testing/module_link.h"
#include "testing/pty_pair.h"
#include "testing/run_task.h"

namespace {

void BM_ChunkToFarEnd(benchmark::State& state) {
  auto& ports = testing_support::FakeSerialPorts::use();
  testing_support::PtyPair pty;
  ports.declare("ttyBENCH", pty.devicePath());
  serialport::UsbSerialDataProvider provider;
  if (!testing_support::runTask(provider.open("ttyBENCH"))) {
    state.SkipWithError("could not open the pseudo-terminal");
    return;
  }
  testing_support::PtyEndpoint farEnd(pty.masterFd());
  const foundation::Bytes chunk{0x12, 0x00, 0x03, 0x01, 0x33, 0x01, 0x30};
  std::size_t arrived = 0;
  QObject::connect(&farEnd, &testing_support::ModuleLink::received,
                   [&](const foundation::Bytes& c) { arrived += c.size(); });
  LatencyStats stats;
  for (auto _ : state) {
    arrived = 0;
    const auto start = std::chrono::steady_clock::now();
    provider.write(chunk);
    while (arrived < chunk.size()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    stats.add(std::chrono::steady_clock::now() - start);
  }
  stats.report(state);
  testing_support::runTask(provider.close());
  ports.remove("ttyBENCH");
}
BENCHMARK(BM_ChunkToFarEnd)->Unit(benchmark::kMicrosecond)->Iterations(2000);

}  // namespace
