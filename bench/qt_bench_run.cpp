/*
 * Takes the benchmark flags out of the arguments, then runs the benchmarks and the caller's hook
 * inside a scratch folder.
 */
#include "qt_bench_run.h"

#include <QDir>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include "bench_log_file.h"

namespace bench_support {

int runQtBenchmarks(int& argc, char** argv, const std::function<void()>& beforeLeaving) {
  // Read before Initialize, which removes the flags it recognizes from argv.
  const std::string format = benchmarkFormat(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  LogLinesToFile logLines(argv[0]);
  QTemporaryDir scratch;
  const QString started = QDir::currentPath();
  if (scratch.isValid()) QDir::setCurrent(scratch.path());
  runBenchmarks(logLines, format);
  benchmark::Shutdown();
  if (beforeLeaving) beforeLeaving();
  // Leaves the scratch folder before `scratch` goes out of scope and deletes it.
  QDir::setCurrent(started);
  return 0;
}

}  // namespace bench_support
