/*
 * Points descriptor 1 at a log file and keeps a duplicate of the original for the benchmark
 * results. The constructor makes the switch or, if a step fails, leaves standard output as it was;
 * results() then gives the matching stream, which runBenchmarks hands to the reporter.
 */
#include "bench_log_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <ext/stdio_filebuf.h>
#include <filesystem>
#include <iostream>
#include <string>
#include <string_view>

#include <benchmark/benchmark.h>

namespace bench_support {

LogLinesToFile::LogLinesToFile(const char* programPath) {
  std::error_code ignored;
  const auto folder = std::filesystem::temp_directory_path(ignored);
  const std::string path = (folder / (std::filesystem::path(programPath).filename().string() + ".log")).string();
  // Flushed before the switch, or text still in the buffer would end up in the log.
  std::fflush(stdout);
  const int results = ::dup(STDOUT_FILENO);
  const int logFd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  std::cout.flush();
  if (results >= 0 && logFd >= 0 && ::dup2(logFd, STDOUT_FILENO) >= 0) {
    // std::cout writes through C stdio, so its lines follow to the log.
    _buffer = std::make_unique<__gnu_cxx::stdio_filebuf<char>>(results, std::ios::out);
    _results = std::make_unique<std::ostream>(_buffer.get());
    std::fprintf(stderr, "log lines: %s\n", path.c_str());
  } else {
    // On success _buffer owns this descriptor and closes it; here nothing else would.
    if (results >= 0) ::close(results);
    std::fprintf(stderr, "log lines stay on standard output: %s cannot be written\n", path.c_str());
  }
  if (logFd >= 0) ::close(logFd);
}

// Descriptor 1 stays on the log; only the buffered text is written out.
LogLinesToFile::~LogLinesToFile() {
  std::cout.flush();
  std::fflush(stdout);
  if (_results) _results->flush();
}

std::ostream& LogLinesToFile::results() { return _results ? *_results : std::cout; }

std::string benchmarkFormat(int argc, char** argv) {
  constexpr std::string_view kFlag = "--benchmark_format=";
  std::string format = "console";
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument(argv[i]);
    // The last flag given wins. An argument shorter than the flag gives a shorter piece, which
    // does not match.
    if (argument.substr(0, kFlag.size()) == kFlag) format = std::string(argument.substr(kFlag.size()));
  }
  return format;
}

void runBenchmarks(LogLinesToFile& lines, const std::string& format) {
  std::unique_ptr<benchmark::BenchmarkReporter> reporter;
  if (format == "json") {
    reporter = std::make_unique<benchmark::JSONReporter>();
  } else {
    reporter = std::make_unique<benchmark::ConsoleReporter>();
  }
  reporter->SetOutputStream(&lines.results());
  reporter->SetErrorStream(&std::cerr);
  benchmark::RunSpecifiedBenchmarks(reporter.get());
  lines.results().flush();
}

}  // namespace bench_support
