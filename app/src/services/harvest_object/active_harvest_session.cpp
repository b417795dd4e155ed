/*
 * Keeps one session value in memory beside the store behind the client. Reading, selecting and
 * ending each await the client first and then pass through hold(), so a call that throws leaves
 * the held value as it was and emits nothing. Titles and the object list are read through the
 * client on each call and do not touch the held session.
 */
#include "services/harvest_object/active_harvest_session.h"

#include <stdexcept>
#include <utility>

#include "foundation/async.h"
#include "quorvane_api/quorvane_client.h"
#include "services/harvest_object/harvest_object_backend.h"

namespace services {

ActiveHarvestSession::ActiveHarvestSession(quorvane_api::QuorvaneClient& client, QObject* parent)
    : QObject(parent), _client(client) {}

void ActiveHarvestSession::hold(Value session) {
  // An equal session is not announced again: a restore that finds none while none is held emits
  // nothing.
  if (session == _session) return;
  _session = std::move(session);
  emit changed(_session);
}

QCoro::Task<ActiveHarvestSession::Value> ActiveHarvestSession::restore() {
  auto reading = _client.harvestSession.getActiveSession();
  Value session = co_await std::move(reading);
  hold(session);
  co_return session;
}

QCoro::Task<shared_kernel::HarvestObjectSession> ActiveHarvestSession::select(
    shared_kernel::HarvestObjectId object, std::optional<shared_kernel::HarvestSubObjectId> subObject) {
  auto saving = _client.harvestSession.setActiveHarvestObject(object, subObject);
  shared_kernel::HarvestObjectSession saved = co_await std::move(saving);
  // Holds what the client gave back, not the arguments, so current() matches the returned session.
  hold(saved);
  co_return saved;
}

QCoro::Task<> ActiveHarvestSession::end() {
  auto ending = _client.harvestSession.endActiveSession();
  co_await std::move(ending);
  hold(std::nullopt);
}

QCoro::Task<std::optional<std::string>> ActiveHarvestSession::titleOf(shared_kernel::HarvestObjectSession session) {
  std::optional<std::int64_t> sub;
  if (session.harvestSubObjectId) sub = session.harvestSubObjectId->id;
  auto lookup = _client.organization.getCachedHarvestObject(session.harvestObjectId.id, sub);
  auto found = co_await std::move(lookup);
  if (!found) co_return std::nullopt;
  std::string title = found->first.objectName;
  // Object "North" with sub-object "Strip 2" gives "North - Strip 2".
  if (found->second) title += " - " + found->second->subObjectName;
  co_return title;
}

QCoro::Task<std::vector<HarvestObjectWithSubObjects>> ActiveHarvestSession::mirroredObjects() {
  // The first value of the mirror's watched list.
  auto watch = _client.organization.watchCachedHarvestObjectsWithSubObjects();
  auto first = foundation::Pending<std::vector<HarvestObjectWithSubObjects>>::make();
  // The stream stays in this coroutine's frame until the wait ends; as the context of both
  // connections it takes them with it when destroyed.
  auto* raw = watch.get();
  QObject::connect(raw, &local_db::QueryWatchBase::changed, raw, [first, raw] {
    if (raw->value()) first->complete(harvestObjectsFrom(*raw->value()));
  });
  QObject::connect(raw, &local_db::QueryWatchBase::failed, raw, [first](const QString& message) {
    first->fail(std::make_exception_ptr(std::runtime_error(message.toStdString())));
  });
  auto waiting = first->consume();
  co_return co_await std::move(waiting);
}

bool ActiveHarvestSession::signedIn() const { return _client.currentUser().currentUserId().has_value(); }

}  // namespace services
