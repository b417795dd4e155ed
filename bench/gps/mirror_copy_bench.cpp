// The mirror's copy of the GPS: a sentence written into the source terminal
// until it has arrived at the named end of every output, at 50 sentences a
// second (a receiver at 10 Hz sends about five). Latency per sentence, to
// the last output: p50 and p99 in microseconds.

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "../printer/latency_stats.h"
#include "kelvaro/mirror_relay.h"

namespace {

// Raw mode passes bytes through as written, with no echo, line buffering or CR/LF translation, so
// the byte counts taken on this end match the sentence sent.
int openRaw(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  termios tio{};
  ::tcgetattr(fd, &tio);
  ::cfmakeraw(&tio);
  ::tcsetattr(fd, TCSANOW, &tio);
  return fd;
}

// The relay runs on its own thread while this thread plays both the receiver, writing to the
// master, and the programs reading the outputs. Each timing runs from just before the write until
// the last output has the whole sentence.
void BM_MirrorCopy(benchmark::State& state) {
  const int outputs = static_cast<int>(state.range(0));
  const auto folder = std::filesystem::temp_directory_path() / ("mirror_bench_" + std::to_string(::getpid()));
  const auto devices = folder / "dev";
  std::filesystem::create_directories(devices);

  // The receiver's side: the bench writes into the master, the mirror reads the terminal.
  int sourceMaster = -1;
  int sourceSlave = -1;
  char sourceName[128] = {};
  ::openpty(&sourceMaster, &sourceSlave, sourceName, nullptr, nullptr);
  termios raw{};
  ::tcgetattr(sourceSlave, &raw);
  ::cfmakeraw(&raw);
  ::tcsetattr(sourceSlave, TCSANOW, &raw);

  std::vector<gps::Com0comPair> pairs;
  gps::GpsMirrorConfig config;
  config.sourcePort = sourceName;
  config.baudRate = 115200;
  for (int i = 0; i < outputs; ++i) {
    // With four outputs, i runs 0 to 3: virtualPortName(3) to virtualPortName(6) pair with CNCB0
    // to CNCB3. The ends opened further down rebuild these names, so both places must use the same
    // offset.
    const std::string name = gps::virtualPortName(3 + i);
    pairs.push_back({i, name, "CNCB" + std::to_string(i)});
    config.outputs.push_back({"CNCB" + std::to_string(i), (devices / name).string(), i == 0 ? "Map program" : "Quorvane"});
  }
  kelvaro::MirrorRelay relay(devices, [](const std::string&) {});
  relay.build(pairs, config);
  // The relay's thread gets the read end; the byte written at teardown is what lets run() return
  // and the join finish.
  int wake[2];
  if (::pipe(wake) != 0) {
    state.SkipWithError("no pipe");
    return;
  }
  std::thread mirror([&] { relay.run(wake[0]); });

  std::vector<int> ends;
  for (int i = 0; i < outputs; ++i) ends.push_back(openRaw(devices / gps::virtualPortName(3 + i)));
  const std::string sentence = "$GPGGA,123456.00,5930.0000,N,01745.0000,E,1,08,0.9,31.5,M,,M,,*4F\r\n";

  // The first copy waits for the mirror to open the source.
  auto receiveAll = [&](std::chrono::milliseconds bound) {
    for (int fd : ends) {
      // A read may return only part of a sentence, so bytes are added up until its full length is
      // in.
      std::size_t got = 0;
      char buffer[512];
      while (got < sentence.size()) {
        pollfd p{fd, POLLIN, 0};
        // The bound covers each wait for more bytes, not the whole call; a timeout or a poll error
        // ends the call with false.
        if (::poll(&p, 1, static_cast<int>(bound.count())) <= 0) return false;
        const auto n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0) return false;
        got += static_cast<std::size_t>(n);
      }
    }
    return true;
  };
  bool ready = false;
  // If nothing arrives, 50 tries of 100 ms give the mirror about five seconds to start.
  for (int attempt = 0; attempt < 50 && !ready; ++attempt) {
    [[maybe_unused]] auto w = ::write(sourceMaster, sentence.data(), sentence.size());
    ready = receiveAll(std::chrono::milliseconds(100));
  }
  if (!ready) state.SkipWithError("the mirror did not copy");

  LatencyStats stats;
  auto next = std::chrono::steady_clock::now();
  for (auto _ : state) {
    // Stepping from the previous due time, not from now, keeps the 20 ms pace from drifting by the
    // time each copy takes.
    next += std::chrono::milliseconds(20);
    std::this_thread::sleep_until(next);
    const auto start = std::chrono::steady_clock::now();
    [[maybe_unused]] auto w = ::write(sourceMaster, sentence.data(), sentence.size());
    if (!receiveAll(std::chrono::milliseconds(1000))) {
      state.SkipWithError("a copy went missing");
      break;
    }
    const auto took = std::chrono::steady_clock::now() - start;
    stats.add(took);
    // Only the copy is reported; the sleep before it stays out of the manual time.
    state.SetIterationTime(std::chrono::duration<double>(took).count());
  }
  stats.report(state);

  [[maybe_unused]] auto w = ::write(wake[1], "x", 1);
  // The thread uses the relay and wake[0], so it must end before teardown and the closes.
  mirror.join();
  relay.tearDown();
  for (int fd : ends) ::close(fd);
  for (int fd : {sourceMaster, sourceSlave, wake[0], wake[1]}) ::close(fd);
  std::filesystem::remove_all(folder);
}
// 500 sentences at 20 ms make each run last about ten seconds.
BENCHMARK(BM_MirrorCopy)->Arg(1)->Arg(4)->Iterations(500)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
