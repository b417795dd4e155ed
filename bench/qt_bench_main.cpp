// Benchmark entry point with a Qt application, for benchmarks that run the
// event loop.
#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include "bench_log_file.h"

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const std::string format = bench_support::benchmarkFormat(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  bench_support::LogLinesToFile logLines(argv[0]);
  // The process logger writes "logs/<date>.log" under the working folder:
  // a benchmark run leaves nothing behind in the folder it was started in.
  QTemporaryDir scratch;
  const QString started = QDir::currentPath();
  if (scratch.isValid()) QDir::setCurrent(scratch.path());
  bench_support::runBenchmarks(logLines, format);
  benchmark::Shutdown();
  QDir::setCurrent(started);
  return 0;
}
