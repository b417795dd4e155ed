#pragma once

#include <memory>
#include <ostream>
#include <streambuf>
#include <string>

namespace bench_support {

// While it lives, standard output carries the benchmark results alone, so
// that --benchmark_format=json parses: everything the code under test prints
// to the console, through C stdio or std::cout (the loggers' console lines,
// the GPS component's diagnostic lines, the database file's lines), goes to
// "<program>.log" in the temporary folder, whose path is told on standard
// error. The results go to the original standard output through results()
// (see runBenchmarks). Make it after benchmark::Initialize and before the
// benchmarks run.
class LogLinesToFile {
 public:
  explicit LogLinesToFile(const char* programPath);
  ~LogLinesToFile();
  LogLinesToFile(const LogLinesToFile&) = delete;
  LogLinesToFile& operator=(const LogLinesToFile&) = delete;

  // The original standard output (std::cout when it could not be kept).
  std::ostream& results();

 private:
  std::unique_ptr<std::streambuf> _buffer;
  std::unique_ptr<std::ostream> _results;
};

// The value of --benchmark_format among the arguments ("console" when not
// given); read it before benchmark::Initialize takes the flags away.
std::string benchmarkFormat(int argc, char** argv);

// Runs the benchmarks the flags ask for, reporting to the original standard
// output as JSON when `format` is "json", else as the console table.
void runBenchmarks(LogLinesToFile& lines, const std::string& format);

}  // namespace bench_support
