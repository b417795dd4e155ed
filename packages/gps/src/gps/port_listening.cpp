/*
 * Puts time limits on opening a serial provider and on hearing its first sentence, and closes
 * providers in the background. Each wait is a Waiter that the first of several events finishes. An
 * open is not cancelled at its limit: its coroutine runs on and learns from the shared OpenRace
 * that it must clean up by itself.
 */
#include "gps/port_listening.h"

#include "foundation/async.h"
#include "gps/line_splitter.h"

namespace gps {
namespace {

int& closingCount() {
  static int count = 0;
  return count;
}

QCoro::Task<> closeThenRelease(std::shared_ptr<Provider> provider) {
  ++closingCount();
  co_await provider->close();
  // Released before the count drops, so this coroutine no longer holds the provider once
  // providersClosing goes down.
  provider.reset();
  --closingCount();
}

// Owned jointly by openWithin and runOpen, so it outlives whichever ends first. The waiter lies in
// openWithin's frame and is not owned.
struct OpenRace {
  bool finished = false;
  bool abandoned = false;
  OpenOutcome outcome;
  foundation::Waiter* waiter = nullptr;
};

QCoro::Task<> runOpen(std::shared_ptr<Provider> provider, std::string port, int baudRate,
                      std::shared_ptr<OpenRace> race) {
  bool failed = false;
  try {
    race->outcome.opened = co_await provider->open(std::move(port), baudRate);
  } catch (const std::exception& e) {
    race->outcome.failure = e.what();
    failed = true;
  }
  race->finished = true;
  if (race->abandoned) {
    // Nobody awaits the result any more, so an open that succeeded or threw is closed here; one
    // that returned false is just let go.
    if (race->outcome.opened || failed) closeInBackground(std::move(provider));
    co_return;
  }
  if (race->waiter) race->waiter->finish();
}

}  // namespace

QCoro::Task<std::optional<std::string>> listenForSentence(Provider& provider, foundation::TimerFactory& timers,
                                                          std::chrono::milliseconds limit,
                                                          const foundation::Lifetime& lifetime) {
  foundation::Waiter waiter(lifetime);
  SentenceBuffer buffer;
  std::optional<std::string> found;
  auto timer = timers.createTimer();
  timer->setSingleShot(true);
  QObject::connect(&provider, &foundation::SerialDataProvider::received, waiter.context(),
                   [&](const foundation::Bytes& chunk) {
                     // More chunks can arrive before the waiting coroutine resumes; without this,
                     // append would overwrite the sentence already found.
                     if (found) return;
                     found = buffer.append(chunk);
                     if (found) waiter.finish();
                   });
  QObject::connect(&provider, &foundation::SerialDataProvider::closed, waiter.context(), [&] { waiter.finish(); });
  QObject::connect(timer.get(), &foundation::Timer::timeout, waiter.context(), [&] { waiter.finish(); });
  // The provider may have closed before the handlers above were connected, and that signal would
  // not come again.
  if (provider.isClosed()) waiter.finish();
  timer->start(limit);
  co_await waiter;
  timer->stop();
  co_return found;
}

QCoro::Task<OpenOutcome> openWithin(std::shared_ptr<Provider> provider, std::string port, int baudRate,
                                    foundation::TimerFactory& timers, std::chrono::milliseconds limit,
                                    const foundation::Lifetime& lifetime) {
  auto race = std::make_shared<OpenRace>();
  foundation::Waiter waiter(lifetime);
  race->waiter = &waiter;
  foundation::startDetached(runOpen(provider, std::move(port), baudRate, race), "gps: open");
  // The open may already have finished inside startDetached, and then neither timer nor wait is
  // needed.
  if (!race->finished) {
    auto timer = timers.createTimer();
    timer->setSingleShot(true);
    QObject::connect(timer.get(), &foundation::Timer::timeout, waiter.context(), [&] { waiter.finish(); });
    timer->start(limit);
    co_await waiter;
  }
  // The waiter dies with this frame, so an open that finishes later must not find a pointer to it.
  race->waiter = nullptr;
  if (!race->finished) {
    race->abandoned = true;
    co_return OpenOutcome{false, true, std::nullopt};
  }
  co_return race->outcome;
}

void closeInBackground(std::shared_ptr<Provider> provider) {
  if (!provider) return;
  foundation::startDetached(closeThenRelease(std::move(provider)), "gps: close");
}

int providersClosing() { return closingCount(); }

}  // namespace gps
