// The whole flash of a 64 KiB image (512 pieces of 128 bytes) through the
// engine, the provider, a pseudo-terminal and the simulated module's
// bootloader answering at once. The pause between mode polls is shortened to
// 10 ms (500 ms in the product, where leaving the bootloader waits one pause
// before the first poll). On a real 57600-baud line the pieces alone take
// about 12.5 s of wire time (64 KiB plus 8 bytes of framing per piece, and
// the 8-byte answers).
#include <chrono>

#include <benchmark/benchmark.h>

#include "communication/bootloader/module_flasher.h"
#include "testing/log_capture.h"
#include "testing/module_rig.h"
#include "testing/run_task.h"

using namespace communication;
using namespace std::chrono_literals;

namespace {

void BM_Flash64KiBOverPseudoTerminal(benchmark::State& state) {
  testing_support::ModuleRig rig(testing_support::ModuleRig::Path::pseudoTerminal, "ttyBENCHFLASH");
  testing_support::LogCapture log;
  PacketProtocol engine(rig.provider(), {}, nullptr, log.logger());
  IntelHex image;
  image.start = ModuleFlasher::kFirmwareStart;
  for (int i = 0; i < 64 * 1024; ++i) image.data.push_back(static_cast<std::uint8_t>(i * 13));
  for (auto _ : state) {
    ModuleFlasher flasher(engine, ModuleFlasherOptions{128, 5, 15000ms, 10ms});
    testing_support::runTask(flasher.load(image, nullptr), 120s);
    if (rig.module().entities().flashed != image.data) state.SkipWithError("flashed bytes differ");
    rig.module().entities().flashed.clear();
  }
}
BENCHMARK(BM_Flash64KiBOverPseudoTerminal)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
