// Benchmark entry point with a Qt application, for benchmarks that run the
// event loop.
#include <QCoreApplication>

#include "qt_bench_run.h"

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  return bench_support::runQtBenchmarks(argc, argv);
}
