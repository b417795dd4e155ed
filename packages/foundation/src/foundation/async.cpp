#include "foundation/async.h"

#include "foundation/logger.h"

namespace foundation {
namespace {

QCoro::Task<> runLogged(QCoro::Task<> task, std::string what) {
  try {
    co_await std::move(task);
  } catch (const std::exception& e) {
    logger().e(what + ": " + e.what());
  } catch (...) {
    logger().e(what + ": unknown failure");
  }
}

}  // namespace

void startDetached(QCoro::Task<> task, std::string what) { runLogged(std::move(task), std::move(what)); }

}  // namespace foundation
