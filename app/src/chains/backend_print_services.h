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
// organization, markings and their outboxes. The device position and the
// forwarding service's assortment question and marking link come in as
// functions; without them there is no position, no question showing, no
// load and no assortment.
class BackendPrintServices final : public PrintServices {
 public:
  struct Forwarding {
    std::function<bool()> answerAssortment;
    std::function<QCoro::Task<MarkingLink>(shared_kernel::Position)> linkForMarking;
    std::function<void(std::vector<std::string>, shared_kernel::HarvestObjectId, shared_kernel::MarkingId)>
        askAssortment;
  };

  // The functions over the forwarding service that `find` gives at each
  // call; while it gives none there is no question, load or assortment.
  static Forwarding forwardingThrough(std::function<services::ForwardingService*()> find);

  BackendPrintServices(quorvane_api::QuorvaneClient& client, services::ActiveHarvestSession& session,
                       std::function<std::optional<shared_kernel::Position>()> position, Forwarding forwarding = {})
      : _client(client), _session(session), _position(std::move(position)), _forwarding(std::move(forwarding)) {}

  bool answerAssortment() override;
  std::optional<MarkingText> markingText() override;
  void setMarkingText(MarkingText text) override;
  QCoro::Task<std::optional<shared_kernel::HarvestObjectSession>> activeSession() override;
  std::optional<shared_kernel::Position> currentPosition() override;
  QCoro::Task<std::optional<std::int64_t>> organizationIdForHarvestObject(shared_kernel::HarvestObjectId id) override;
  QCoro::Task<MarkingLink> linkForMarking(shared_kernel::Position position) override;
  QCoro::Task<shared_kernel::MarkingId> recordMarking(MarkingRecord record) override;
  QCoro::Task<> completeMarking(shared_kernel::DateTime at, shared_kernel::MarkingId id) override;
  QCoro::Task<std::string> nextTagForHarvestObject(shared_kernel::HarvestObjectId object,
                                                   std::optional<shared_kernel::HarvestSubObjectId> subObject,
                                                   std::string row1) override;
  void askAssortment(std::vector<std::string> candidates, shared_kernel::HarvestObjectId object,
                     shared_kernel::MarkingId marking) override;
  QCoro::Task<> drainForwardingOutbox() override;
  QCoro::Task<> drainMarkingOutbox() override;

 private:
  quorvane_api::QuorvaneClient& _client;
  services::ActiveHarvestSession& _session;
  std::function<std::optional<shared_kernel::Position>()> _position;
  Forwarding _forwarding;
};

}  // namespace app_chains
