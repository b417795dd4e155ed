#pragma once

#include <functional>
#include <optional>

#include "chains/print_services.h"
#include "quorvane_api/quorvane_client.h"

namespace services {
class ActiveHarvestSession;
class ForwardingService;
}

namespace app_chains {

// The print's services over the backend client: marking text, session,
// organization, markings and their outboxes. The device position comes in
// as a function, the forwarding service (assortment question and marking
// link) through a function that finds it at each call; while there is none,
// there is no position, no question showing, no load and no assortment.
class BackendPrintServices final : public PrintServices {
 public:
  BackendPrintServices(quorvane_api::QuorvaneClient& client, services::ActiveHarvestSession& session,
                       std::function<std::optional<shared_kernel::Position>()> position,
                       std::function<services::ForwardingService*()> forwarding = {})
      : _client(client), _session(session), _position(std::move(position)), _forwarding(std::move(forwarding)) {}

  bool answerAssortment() override;
  bool databaseClosed() override;
  std::optional<shared_kernel::MarkingText> markingText() override;
  void setMarkingText(shared_kernel::MarkingText text) override;
  QCoro::Task<std::optional<shared_kernel::HarvestObjectSession>> activeSession() override;
  std::optional<shared_kernel::Position> currentPosition() override;
  QCoro::Task<std::optional<std::int64_t>> organizationIdForHarvestObject(shared_kernel::HarvestObjectId id) override;
  QCoro::Task<shared_kernel::MarkingLink> linkForMarking(shared_kernel::Position position) override;
  QCoro::Task<shared_kernel::MarkingId> recordMarking(shared_kernel::NewMarking marking) override;
  QCoro::Task<> completeMarking(shared_kernel::DateTime at, shared_kernel::MarkingId id) override;
  QCoro::Task<std::string> nextTagForHarvestObject(shared_kernel::HarvestObjectId object,
                                                   std::optional<shared_kernel::HarvestSubObjectId> subObject,
                                                   std::string row1) override;
  void askAssortment(std::vector<std::string> candidates, shared_kernel::HarvestObjectId object,
                     shared_kernel::MarkingId marking) override;
  QCoro::Task<> drainForwardingOutbox() override;
  QCoro::Task<> drainMarkingOutbox() override;

 private:
  services::ForwardingService* forwarding() const;

  quorvane_api::QuorvaneClient& _client;
  services::ActiveHarvestSession& _session;
  std::function<std::optional<shared_kernel::Position>()> _position;
  std::function<services::ForwardingService*()> _forwarding;
};

}  // namespace app_chains
