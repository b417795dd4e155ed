#pragma once

#include <functional>

namespace bench_support {

// Runs the benchmarks the arguments ask for, in a Qt program whose
// application object the caller made: results alone on standard output (the
// code's log lines to a file, see LogLinesToFile), run from a temporary
// folder, since the process logger writes "logs/<date>.log" under the working
// folder and a run must leave nothing behind in the folder it was started in.
// `beforeLeaving` runs after the benchmarks, still in that folder. Returns
// the program's exit code.
int runQtBenchmarks(int& argc, char** argv, const std::function<void()>& beforeLeaving = {});

}  // namespace bench_support
