/*
 * Keeps the operator's selection in the local session store and asks the remote side only for the
 * current user's id. The one-time read is built on the same watch that subscribers get, so both
 * follow one query.
 */
#include "quorvane_api/features/harvest_session/harvest_session_feature.h"

#include <stdexcept>

#include <qcoro/qcorosignal.h>

#include "foundation/async.h"

namespace quorvane_api {

std::unique_ptr<local_db::QueryWatch<std::optional<shared_kernel::HarvestObjectSession>>>
HarvestSessionFeature::watchActiveSession() {
  return _local.harvestObjectSessionDao().watchActiveSession();
}

QCoro::Task<std::optional<shared_kernel::HarvestObjectSession>> HarvestSessionFeature::getActiveSession() {
  auto watch = watchActiveSession();
  std::optional<QString> failure;
  // A watch that already has a value skips the wait. Otherwise either signal ends it; answered is
  // also the context of both connections, so they end with this block and their captured
  // references cannot dangle.
  if (!watch->value()) {
    // The first result, or the failure of the first run.
    foundation::detail::Completion answered;
    QObject::connect(watch.get(), &local_db::QueryWatchBase::changed, &answered,
                     [&answered] { emit answered.done(); });
    QObject::connect(watch.get(), &local_db::QueryWatchBase::failed, &answered, [&](const QString& message) {
      failure = message;
      emit answered.done();
    });
    auto first = qCoro(&answered, &foundation::detail::Completion::done);
    co_await std::move(first);
  }
  // Two optionals are nested here: an empty outer one means the query gave no result and throws,
  // an empty inner one means there is no open selection and is returned.
  if (!watch->value()) throw std::runtime_error("HarvestSessionFeature: " + failure.value_or("no result").toStdString());
  co_return *watch->value();
}

QCoro::Task<shared_kernel::HarvestObjectSession> HarvestSessionFeature::setActiveHarvestObject(
    shared_kernel::HarvestObjectId objectId, std::optional<shared_kernel::HarvestSubObjectId> subObjectId) {
  const std::optional<std::string> userId = _remote.userDao.currentUserId();
  if (!userId) throw std::logic_error("cannot select a harvest object while signed out");
  auto selecting = _local.harvestObjectSessionDao().setActiveHarvestObject(objectId, subObjectId, userId);
  co_return co_await std::move(selecting);
}

QCoro::Task<> HarvestSessionFeature::endActiveSession() {
  auto ending = _local.harvestObjectSessionDao().endActiveSession();
  co_await std::move(ending);
}

}  // namespace quorvane_api
