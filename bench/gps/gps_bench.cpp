// The receiver's text through the whole reading path (chunks as the serial
// reader hands them over, line splitting, the parser and the parser state),
// the parser's own share of it beside a minimal C loop doing the same work,
// and appending to the track log. Goals: at least 1,000,000 sentences/s on
// one core through the whole path; line splitting and parsing, and the whole
// path, each within 1.5x the time of the C loop; a track-log append that
// costs the same however long the track is.
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "gps/line_splitter.h"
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
  std::size_t received = 0;
  QObject::connect(&lines, &gps::LineStream::line, [&](std::string_view line) {
    ++received;
    cubit.parseNmeaData(line);
  });
  std::size_t valid = 0, failed = 0;
  QObject::connect(&cubit, &gps::NmeaParserCubit::changed, [&](const gps::NmeaParserState& s) {
    if (s.kind == gps::NmeaParserState::Kind::validPosition) ++valid;
    if (s.kind == gps::NmeaParserState::Kind::error) ++failed;
  });
  for (auto _ : state) {
    for (const auto& chunk : log.chunks) lines.feed(chunk);
  }
  if (received != log.sentences * state.iterations() || valid == 0 || failed != 0) {
    state.SkipWithError("sentences were lost");
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(log.sentences * state.iterations()));
  state.counters["sentences/s"] =
      benchmark::Counter(static_cast<double>(log.sentences * state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ReceiverLogToParserState)->Unit(benchmark::kMillisecond);

// What both readers take from the log: enough to see that they read the
// same and to keep the work from being optimised away.
struct Readings {
  std::size_t sentences = 0;  // lines with a good checksum
  std::size_t rmc = 0, gga = 0;
  double sum = 0;  // of every number read
  std::int64_t stamps = 0;

  void add(double v) { sum += v; }
};

// --- The minimal C loop: split lines, check the checksum, read RMC and GGA.

static int cHex(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

static int cTwo(const char* p) { return (p[0] - '0') * 10 + (p[1] - '0'); }

// Days since 1970-01-01 of a civil date.
static long long cDays(int y, int m, int d) {
  y -= m <= 2;
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = (unsigned)(y - era * 400);
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + (long long)doe - 719468;
}

// A decimal such as "-12.345": digits into an integer, one division by a
// power of ten (exact to the last bit for the short numbers a receiver
// sends).
static double cNumber(const char* p) {
  static const double kScale[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12};
  int negative = 0;
  if (*p == '-' || *p == '+') negative = *p++ == '-';
  long long mantissa = 0;
  int scale = 0;
  while (*p >= '0' && *p <= '9') mantissa = mantissa * 10 + (*p++ - '0');
  if (*p == '.') {
    ++p;
    while (*p >= '0' && *p <= '9' && scale < 12) {
      mantissa = mantissa * 10 + (*p++ - '0');
      ++scale;
    }
  }
  const double value = (double)mantissa / kScale[scale];
  return negative ? -value : value;
}

static double cCoordinate(const char* text, int degreeDigits) {
  if ((int)strlen(text) < degreeDigits) return 0;
  int degrees = 0;
  for (int i = 0; i < degreeDigits; ++i) degrees = degrees * 10 + (text[i] - '0');
  return degrees + cNumber(text + degreeDigits) / 60.0;
}

// One line, NUL-terminated and writable.
static void cSentence(char* line, size_t length, Readings* out) {
  if (length < 4 || line[0] != '$') return;
  char* star = (char*)memchr(line, '*', length);
  if (star == NULL || line + length - star != 3) return;
  unsigned sum = 0;
  for (const char* p = line + 1; p < star; ++p) sum ^= (unsigned char)*p;
  const int high = cHex(star[1]), low = cHex(star[2]);
  if (high < 0 || low < 0 || (unsigned)(high * 16 + low) != sum) return;
  ++out->sentences;
  *star = '\0';
  char* f[24];
  int n = 0;
  for (char* p = line; n < 24;) {
    f[n++] = p;
    char* comma = strchr(p, ',');
    if (comma == NULL) break;
    *comma = '\0';
    p = comma + 1;
  }
  const size_t idLength = strlen(f[0]);
  if (idLength < 3) return;
  const char* type = f[0] + idLength - 3;
  if (memcmp(type, "RMC", 3) == 0 && n >= 12) {
    ++out->rmc;
    if (strlen(f[1]) >= 6 && strlen(f[9]) >= 6) {
      const char* t = f[1];
      const char* d = f[9];
      out->stamps += cDays(2000 + cTwo(d + 4), cTwo(d + 2), cTwo(d)) * 86400 + cTwo(t) * 3600 + cTwo(t + 2) * 60 +
                     cTwo(t + 4);
    }
    if (f[2][0] == 'A') {
      const double lat = cCoordinate(f[3], 2), lon = cCoordinate(f[5], 3);
      out->add(f[4][0] == 'N' ? lat : -lat);
      out->add(f[6][0] == 'E' ? lon : -lon);
      out->add(cNumber(f[7]));
      out->add(cNumber(f[8]));
    }
  } else if (memcmp(type, "GGA", 3) == 0 && n >= 15) {
    ++out->gga;
    // "ddmm.mmmm" to degrees.
    const double lat = cNumber(f[2]), lon = cNumber(f[4]);
    const double latDegrees = floor(lat / 100), lonDegrees = floor(lon / 100);
    out->add(latDegrees + (lat - latDegrees * 100) / 60);
    out->add(lonDegrees + (lon - lonDegrees * 100) / 60);
    out->add(atoi(f[6]));
    out->add(atoi(f[7]));
    out->add(cNumber(f[8]));
    out->add(cNumber(f[9]));
    out->add(cNumber(f[11]));
    if (f[13][0] != '\0') out->add(cNumber(f[13]));
    if (f[14][0] != '\0') out->add(atoi(f[14]));
  }
}

static void cReadChunks(const std::vector<foundation::Bytes>& chunks, Readings* out) {
  static char line[4096];
  size_t length = 0;
  for (const auto& chunk : chunks) {
    const unsigned char* bytes = chunk.data();
    for (size_t i = 0; i < chunk.size(); ++i) {
      const char c = (char)bytes[i];
      if (c == '\r' || c == '\n') {
        if (length > 0) {
          line[length] = '\0';
          cSentence(line, length, out);
        }
        length = 0;
      } else if (length + 1 < sizeof line) {
        line[length++] = c;
      }
    }
  }
}

// --- The same through our line splitting and parser.

void ourReadChunks(const std::vector<foundation::Bytes>& chunks, gps::LineSplitter& splitter, gps::NmeaParser& parser,
                   Readings* out) {
  auto onLine = [&](std::string_view line) {
    if (line.empty()) return;
    try {
      parser.parse(line);
    } catch (const std::exception&) {
      return;
    }
    ++out->sentences;
    const std::string_view id = line.substr(0, line.find(','));
    if (id.ends_with("RMC") && parser.lastRmc()) {
      const gps::Gprmc& r = *parser.lastRmc();
      ++out->rmc;
      out->stamps += r.time.microsecondsSinceEpoch() / 1000000;
      if (r.valid) {
        out->add(*r.latitude);
        out->add(*r.longitude);
        out->add(*r.speed);
        out->add(*r.course);
      }
    } else if (id.ends_with("GGA") && parser.lastGga()) {
      const gps::GGA& g = *parser.lastGga();
      ++out->gga;
      out->add(g.latitude.value_or(0));
      out->add(g.longitude.value_or(0));
      out->add(g.quality.value_or(0));
      out->add(g.satellites.value_or(0));
      out->add(g.hdop.value_or(0));
      out->add(g.height.value_or(0));
      out->add(g.geoidSeparation.value_or(0));
      if (g.dgpsAge) out->add(*g.dgpsAge);
      if (g.stationId) out->add(*g.stationId);
    }
  };
  for (const auto& chunk : chunks) {
    const std::string_view text(reinterpret_cast<const char*>(chunk.data()), chunk.size());
    splitter.feed(text, onLine, [] {});
  }
}

// This thread's CPU time: the other work on the machine does not count.
double threadCpuNs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e9 + static_cast<double>(t.tv_nsec);
}

// Line splitting, checksum and RMC/GGA fields: our reader and the minimal C
// loop over the same log, each timed (thread CPU time) on its own in every
// iteration.
void BM_ParserBesideMinimalCLoop(benchmark::State& state) {
  const auto& log = recordedLog();
  gps::LineSplitter splitter;
  gps::NmeaParser parser;
  double oursNs = 0, cNs = 0;
  Readings ours, c;
  for (auto _ : state) {
    const double begin = threadCpuNs();
    ourReadChunks(log.chunks, splitter, parser, &ours);
    const double middle = threadCpuNs();
    cReadChunks(log.chunks, &c);
    oursNs += middle - begin;
    cNs += threadCpuNs() - middle;
  }
  benchmark::DoNotOptimize(ours.sum);
  benchmark::DoNotOptimize(c.sum);
  const auto expected = log.sentences * state.iterations();
  if (ours.sentences != expected || c.sentences != expected || ours.rmc != c.rmc || ours.gga != c.gga ||
      ours.stamps != c.stamps || std::abs(ours.sum - c.sum) > 1e-6 * std::abs(c.sum)) {
    state.SkipWithError("the two readers read differently");
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(expected));
  state.counters["ours sentences/s"] = static_cast<double>(expected) / (oursNs * 1e-9);
  state.counters["C loop sentences/s"] = static_cast<double>(expected) / (cNs * 1e-9);
  state.counters["ours/C time"] = oursNs / cNs;
}
BENCHMARK(BM_ParserBesideMinimalCLoop)->Unit(benchmark::kMillisecond);

// The whole reading path as the program runs it (the serial reader's
// chunks into the line stream, each line through its signal to the parser
// state, which keeps the time of the last line for its silence check and
// publishes what changed) beside the minimal C loop over the same log, each
// timed (thread CPU time) on its own in every iteration: "path/C time",
// goal at most 1.5.
void BM_ReadingPathBesideMinimalCLoop(benchmark::State& state) {
  const auto& log = recordedLog();
  gps::NmeaParserCubit cubit;
  gps::LineStream lines;
  std::size_t received = 0;
  QObject::connect(&lines, &gps::LineStream::line, [&](std::string_view line) {
    ++received;
    cubit.parseNmeaData(line);
  });
  std::size_t valid = 0, failed = 0;
  QObject::connect(&cubit, &gps::NmeaParserCubit::changed, [&](const gps::NmeaParserState& s) {
    if (s.kind == gps::NmeaParserState::Kind::validPosition) ++valid;
    if (s.kind == gps::NmeaParserState::Kind::error) ++failed;
  });
  double pathNs = 0, cNs = 0;
  Readings c;
  for (auto _ : state) {
    const double begin = threadCpuNs();
    for (const auto& chunk : log.chunks) lines.feed(chunk);
    const double middle = threadCpuNs();
    cReadChunks(log.chunks, &c);
    pathNs += middle - begin;
    cNs += threadCpuNs() - middle;
  }
  benchmark::DoNotOptimize(c.sum);
  const auto expected = log.sentences * state.iterations();
  if (received != expected || c.sentences != expected || valid == 0 || failed != 0) {
    state.SkipWithError("sentences were lost");
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(expected));
  state.counters["path sentences/s"] = static_cast<double>(expected) / (pathNs * 1e-9);
  state.counters["C loop sentences/s"] = static_cast<double>(expected) / (cNs * 1e-9);
  state.counters["path/C time"] = pathNs / cNs;
}
BENCHMARK(BM_ReadingPathBesideMinimalCLoop)->Unit(benchmark::kMillisecond);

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
