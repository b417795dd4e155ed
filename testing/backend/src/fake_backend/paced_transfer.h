#pragma once

#include <chrono>
#include <stdexcept>
#include <string>

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QTest>
#include <QUrl>

#include "foundation/async.h"
#include "testing/manual_clock.h"

namespace fake_backend {

// Runs `task` while the fake answers the request to `path` with a paced
// answer on `clock` (Fault::pacedAnswer, the fake's timers set to `clock`):
// each time the client's request (made through `network`) has received the
// part just sent, the clock moves on by `step`, so the next part goes out.
// Time thus moves no faster than the client sees the bytes. Answers the
// task's result or rethrows its failure; throws std::runtime_error when no
// part arrives within 30 s of real time or the clock has moved by `bound`.
template <typename T>
T runPacedTransfer(testing_support::ManualClock& clock, QNetworkAccessManager& network, const std::string& path,
                   QCoro::Task<T> task, std::chrono::milliseconds step,
                   std::chrono::milliseconds bound = std::chrono::minutes(10)) {
  auto outcome = foundation::startPending(std::move(task));
  const auto started = clock.monotonic();
  // (The client lets go of the reply once it has finished.)
  QPointer<QNetworkReply> transfer;
  qint64 seen = 0;
  const auto arrived = [&] {
    if (transfer.isNull()) {
      for (QNetworkReply* reply : network.findChildren<QNetworkReply*>()) {
        if (!reply->isFinished() && reply->url().path().toStdString() == path) transfer = reply;
      }
    }
    return transfer && transfer->bytesAvailable() > seen;
  };
  while (!outcome->done()) {
    if (!QTest::qWaitFor([&] { return outcome->done() || arrived(); }, 30000)) {
      throw std::runtime_error("no part of the answer to " + path + " arrived");
    }
    if (outcome->done()) break;
    if (transfer) seen = transfer->bytesAvailable();
    if (clock.monotonic() - started >= bound) throw std::runtime_error("the transfer of " + path + " never ended");
    clock.advance(step);
  }
  return outcome->take();
}

}  // namespace fake_backend
