#pragma once

#include <memory>
#include <streambuf>

namespace bench_support {

// While it lives, standard output carries the benchmark results alone, so
// that --benchmark_format=json parses: everything the code under test prints
// to the console through C stdio (the loggers' console lines, the GPS
// component's diagnostic lines) goes to "<program>.log" in the temporary
// folder, whose path is told on standard error. The results keep the
// original standard output through std::cout. Make it after
// benchmark::Initialize and before the benchmarks run.
class LogLinesToFile {
 public:
  explicit LogLinesToFile(const char* programPath);
  ~LogLinesToFile();
  LogLinesToFile(const LogLinesToFile&) = delete;
  LogLinesToFile& operator=(const LogLinesToFile&) = delete;

 private:
  std::unique_ptr<std::streambuf> _results;
  std::streambuf* _previous = nullptr;
};

}  // namespace bench_support
