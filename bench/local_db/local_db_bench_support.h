#pragma once

// What the database benchmarks share: a task waited for on an event loop of
// the benchmark's own, and a scratch folder removed with what it holds.

#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

#include <QEventLoop>
#include <QPointer>

#include "foundation/async.h"

namespace local_db_bench {

template <typename T>
T wait(QCoro::Task<T> task) {
  auto outcome = foundation::startPending(std::move(task));
  if (!outcome->done()) {
    QEventLoop loop;
    outcome->whenSettled([target = QPointer<QEventLoop>(&loop)] {
      if (target) target->quit();
    });
    loop.exec();
  }
  return outcome->take();
}

class ScratchFolder {
 public:
  explicit ScratchFolder(const std::string& prefix = "brannoc-bench") {
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot create a temporary folder");
    _path = pattern;
  }
  ~ScratchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(_path, ignored);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const std::filesystem::path& path() const { return _path; }
  std::filesystem::path file(const std::string& name) const { return _path / name; }

 private:
  std::filesystem::path _path;
};

}  // namespace local_db_bench
