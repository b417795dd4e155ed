/*
 * Passes what a print needs on to the backend client, the harvest session and the forwarding
 * service, unwrapping shared types into plain arguments on the way. The forwarding service is
 * looked up afresh for each call and may be absent, in which case the methods fall back to a
 * neutral answer. Client and session are held by reference, so they must outlive any print in
 * progress.
 */
#include "chains/backend_print_services.h"

#include "services/forwarding/forwarding_service.h"
#include "services/harvest_object/active_harvest_session.h"

namespace app_chains {

services::ForwardingService* BackendPrintServices::forwarding() const {
  // Null both when no finder was given and when the finder finds no service; callers must check.
  return _forwarding ? _forwarding() : nullptr;
}

bool BackendPrintServices::answerAssortment() {
  auto* service = forwarding();
  return service ? service->answerAssortment() : false;
}

bool BackendPrintServices::databaseClosed() { return _client.localDatabase().database().isClosed(); }

std::optional<shared_kernel::MarkingText> BackendPrintServices::markingText() {
  // Both levels must hold something: the stream may have no latest value, or one that is itself
  // empty. Either way the caller gets nullopt, not an empty text.
  const auto& latest = _client.controlMeasurement.markingTextStream().latest();
  if (!latest || !*latest) return std::nullopt;
  return shared_kernel::MarkingText{(*latest)->row1, (*latest)->tag};
}

void BackendPrintServices::setMarkingText(shared_kernel::MarkingText text) {
  _client.controlMeasurement.setMarkingText(std::move(text.row1), std::move(text.tag));
}

QCoro::Task<std::optional<shared_kernel::HarvestObjectSession>> BackendPrintServices::activeSession() {
  // The print reads the session as stored, as it may have changed since.
  auto asking = _session.restore();
  co_return co_await std::move(asking);
}

std::optional<shared_kernel::Position> BackendPrintServices::currentPosition() {
  return _position ? _position() : std::nullopt;
}

QCoro::Task<std::optional<std::int64_t>> BackendPrintServices::organizationIdForHarvestObject(
    shared_kernel::HarvestObjectId id) {
  auto asking = _client.organization.getOrganizationIdForHarvestObject(id.id);
  co_return co_await std::move(asking);
}

QCoro::Task<shared_kernel::MarkingLink> BackendPrintServices::linkForMarking(shared_kernel::Position position) {
  // The service is used just to start the task; after the suspension this coroutine does not touch
  // the pointer again. Without a service the caller gets a default link.
  auto* service = forwarding();
  if (!service) co_return shared_kernel::MarkingLink{};
  auto linking = service->linkForMarking(position);
  co_return co_await std::move(linking);
}

QCoro::Task<shared_kernel::MarkingId> BackendPrintServices::recordMarking(shared_kernel::NewMarking marking) {
  // The marking is moved into the client, and of the stored record just the id goes back, in the
  // form completeMarking() takes.
  auto recording = _client.controlMeasurement.recordMarking(std::move(marking));
  const auto stored = co_await std::move(recording);
  co_return shared_kernel::MarkingId{stored.id};
}

QCoro::Task<> BackendPrintServices::completeMarking(shared_kernel::DateTime at, shared_kernel::MarkingId id) {
  auto completing = _client.controlMeasurement.completeMarking(at, std::move(id));
  co_await std::move(completing);
}

QCoro::Task<std::string> BackendPrintServices::nextTagForHarvestObject(
    shared_kernel::HarvestObjectId object, std::optional<shared_kernel::HarvestSubObjectId> subObject,
    std::string row1) {
  auto drawing = _client.controlMeasurement.nextTagForHarvestObject(object, subObject, std::move(row1));
  co_return co_await std::move(drawing);
}

void BackendPrintServices::askAssortment(std::vector<std::string> candidates, shared_kernel::HarvestObjectId object,
                                         shared_kernel::MarkingId marking) {
  // With no service the candidates are dropped and no question is asked.
  if (auto* service = forwarding()) service->askAssortment(std::move(candidates), object.id, std::move(marking.id));
}

QCoro::Task<> BackendPrintServices::drainForwardingOutbox() {
  auto draining = _client.forwarding.drainOutbox();
  co_await std::move(draining);
}

QCoro::Task<> BackendPrintServices::drainMarkingOutbox() {
  auto draining = _client.controlMeasurement.drainOutbox();
  co_await std::move(draining);
}

}  // namespace app_chains
