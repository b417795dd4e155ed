#include "bench_log_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <ext/stdio_filebuf.h>
#include <filesystem>
#include <iostream>
#include <string>

namespace bench_support {

LogLinesToFile::LogLinesToFile(const char* programPath) {
  std::error_code ignored;
  const auto folder = std::filesystem::temp_directory_path(ignored);
  const std::string path = (folder / (std::filesystem::path(programPath).filename().string() + ".log")).string();
  std::fflush(stdout);
  const int results = ::dup(STDOUT_FILENO);
  const int logFd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (results >= 0 && logFd >= 0 && ::dup2(logFd, STDOUT_FILENO) >= 0) {
    _results = std::make_unique<__gnu_cxx::stdio_filebuf<char>>(results, std::ios::out);
    _previous = std::cout.rdbuf(_results.get());
    std::fprintf(stderr, "log lines: %s\n", path.c_str());
  } else {
    if (results >= 0) ::close(results);
    std::fprintf(stderr, "log lines stay on standard output: %s cannot be written\n", path.c_str());
  }
  if (logFd >= 0) ::close(logFd);
}

LogLinesToFile::~LogLinesToFile() {
  std::fflush(stdout);
  if (_previous) {
    std::cout.flush();
    std::cout.rdbuf(_previous);
  }
}

}  // namespace bench_support
