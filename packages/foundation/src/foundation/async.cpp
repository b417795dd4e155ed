#include "foundation/async.h"

#include "foundation/logger.h"

namespace foundation {
namespace {

QCoro::Task<> runLogged(QCoro::Task<> task, std::string what, Logger* log) {
  try {
    co_await std::move(task);
  } catch (const std::exception& e) {
    log->e(what + ": " + e.what());
  } catch (...) {
    log->e(what + ": unknown failure");
  }
}

}  // namespace

void startDetached(QCoro::Task<> task, std::string what, Logger* log) {
  runLogged(std::move(task), std::move(what), log ? log : &logger());
}

}  // namespace foundation
