// The receiver's text through the whole reading path (chunks as the serial
// reader hands them over, line splitting, the sniffer, the parser and the
// parser state), and appending to the track log. Goals: at least 1,000,000
// sentences/s on one core; a track-log append that costs the same however
// long the track is.
#include <array>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "gps/nmea.h"
#include "gps/nmea_parser_cubit.h"
#include "gps/position_holders.h"
#include "gps/serial_port_connection_state.h"

namespace {

std::string withChecksum(const std::string& body) { return "$" + body + "*" + gps::nmeaChecksum(body); }

// One hour of a 1 Hz receiver: RMC, GGA, GSA and three GSV sentences a second.
struct ReceiverLog {
  std::vector<foundation::Bytes> chunks;
  std::size_t sentences = 0;
};

const ReceiverLog& recordedLog() {
  static const ReceiverLog log = [] {
    ReceiverLog out;
    std::string text;
    char buf[256];
    for (int s = 0; s < 3600; ++s) {
      const int hh = 10 + s / 3600, mm = (s / 60) % 60, ss = s % 60;
      const double lat = 5930.0 + s * 0.0013, lon = 1745.0 + s * 0.0021;
      std::snprintf(buf, sizeof buf, "GPRMC,%02d%02d%02d.00,A,%.4f,N,%010.4f,E,3.%d,%d.5,140524,,,A", hh, mm, ss, lat,
                    lon, s % 10, s % 360);
      text += withChecksum(buf) + "\r\n";
      std::snprintf(buf, sizeof buf, "GPGGA,%02d%02d%02d.00,%.4f,N,%010.4f,E,1,%02d,0.9,%d.4,M,22.1,M,,", hh, mm, ss,
                    lat, lon, 6 + s % 6, 30 + s % 20);
      text += withChecksum(buf) + "\r\n";
      text += withChecksum("GPGSA,A,3,04,05,09,12,24,25,29,31,,,,,1.8,0.9,1.5") + "\r\n";
      text += withChecksum("GPGSV,3,1,11,04,63,275,42,05,18,050,37,09,41,179,44,12,55,304,45") + "\r\n";
      text += withChecksum("GPGSV,3,2,11,24,12,102,33,25,35,249,40,29,66,103,47,31,08,330,29") + "\r\n";
      text += withChecksum("GPGSV,3,3,11,02,05,015,,20,03,210,,26,01,150,") + "\r\n";
      out.sentences += 6;
    }
    // The serial reader hands over what arrived since its last read; cut
    // the text in uneven pieces so lines span chunks.
    std::size_t pos = 0;
    for (std::size_t n = 0; pos < text.size(); ++n) {
      const std::size_t size = std::min<std::size_t>(40 + (n * 37) % 200, text.size() - pos);
      out.chunks.emplace_back(text.begin() + static_cast<std::ptrdiff_t>(pos),
                              text.begin() + static_cast<std::ptrdiff_t>(pos + size));
      pos += size;
    }
    return out;
  }();
  return log;
}

void BM_ReceiverLogToParserState(benchmark::State& state) {
  const auto& log = recordedLog();
  gps::NmeaParserCubit cubit;
  gps::LineStream lines;
  std::size_t sniffed = 0;
  QObject::connect(&lines, &gps::LineStream::line, [&](std::string_view line) {
    if (gps::firstValidNmeaSentence(line)) ++sniffed;
    cubit.parseNmeaData(line);
  });
  std::size_t valid = 0;
  QObject::connect(&cubit, &gps::NmeaParserCubit::changed, [&](const gps::NmeaParserState& s) {
    if (s.kind == gps::NmeaParserState::Kind::validPosition) ++valid;
  });
  for (auto _ : state) {
    for (const auto& chunk : log.chunks) lines.feed(chunk);
  }
  if (sniffed != log.sentences * state.iterations() || valid == 0) state.SkipWithError("sentences were lost");
  state.SetItemsProcessed(static_cast<std::int64_t>(log.sentences * state.iterations()));
  state.counters["sentences/s"] =
      benchmark::Counter(static_cast<double>(log.sentences * state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ReceiverLogToParserState)->Unit(benchmark::kMillisecond);

// Appends 100,000 points to a new track and times each tenth of them: the
// cost of a point does not depend on how long the track already is.
void BM_TrackLogAppend(benchmark::State& state) {
  constexpr std::size_t kPoints = 100000;
  constexpr std::size_t kBlocks = 10;
  std::array<double, kBlocks> blockNs{};
  for (auto _ : state) {
    auto track = std::make_unique<gps::TrackLogCubit>();
    double last = 0;
    // A listener as the map would have one: it reads the new point.
    QObject::connect(track.get(), &gps::TrackLogCubit::positionAdded,
                     [&](const shared_kernel::Position& p, std::size_t) { last = p.latitude; });
    shared_kernel::Position p{59.5, 17.75, 31.5, 0.5, 54.7, shared_kernel::DateTime::utc(2024, 5, 1), 0.9};
    for (std::size_t b = 0; b < kBlocks; ++b) {
      const auto begin = std::chrono::steady_clock::now();
      for (std::size_t i = 0; i < kPoints / kBlocks; ++i) {
        p.latitude += 1e-6;
        track->addPosition(p);
      }
      blockNs[b] += std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - begin).count();
    }
    benchmark::DoNotOptimize(last);
    state.PauseTiming();  // letting the track go is not appending
    track.reset();
    state.ResumeTiming();
  }
  const double perBlock = static_cast<double>(state.iterations()) * (kPoints / kBlocks);
  double total = 0;
  for (std::size_t b = 0; b < kBlocks; ++b) total += blockNs[b];
  state.counters["ns/point"] = total / (perBlock * kBlocks);
  state.counters["ns/point 0-10k"] = blockNs.front() / perBlock;
  state.counters["ns/point 50-60k"] = blockNs[5] / perBlock;
  state.counters["ns/point 90-100k"] = blockNs.back() / perBlock;
  state.SetItemsProcessed(static_cast<std::int64_t>(kPoints * state.iterations()));
}
BENCHMARK(BM_TrackLogAppend)->Unit(benchmark::kMillisecond);

}  // namespace
