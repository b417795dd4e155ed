#pragma once

#include <cstdint>
#include <stdexcept>
#include <optional>
#include <string>
#include <vector>

#include <qcoro/qcorotask.h>

#include "shared_kernel/date_time.h"
#include "shared_kernel/geo.h"
#include "shared_kernel/harvest_object.h"
#include "shared_kernel/marking.h"

namespace app_chains {

// What the print needs of the backend features, the device position and
// the forwarding service. The defaults are those of a machine without them:
// no assortment question, no marking text, no session, nothing to drain.
class PrintServices {
 public:
  virtual ~PrintServices() = default;

  // Answers a showing assortment question with its current choice; true
  // when one was showing (the print key is then spent on it). Asked only
  // for a press that came while a question showed.
  virtual bool answerAssortment() { return false; }

  // Whether the local database is closed (replaced, or refused at start):
  // a unique-log print then cannot record its marking and says so.
  virtual bool databaseClosed() { return false; }

  // The pair the unique-log print prints next, and its publication.
  virtual std::optional<shared_kernel::MarkingText> markingText() { return std::nullopt; }
  virtual void setMarkingText(shared_kernel::MarkingText) {}

  virtual QCoro::Task<std::optional<shared_kernel::HarvestObjectSession>> activeSession() { co_return std::nullopt; }
  virtual std::optional<shared_kernel::Position> currentPosition() { return std::nullopt; }
  virtual QCoro::Task<std::optional<std::int64_t>> organizationIdForHarvestObject(shared_kernel::HarvestObjectId) {
    co_return std::nullopt;
  }
  virtual QCoro::Task<shared_kernel::MarkingLink> linkForMarking(shared_kernel::Position) {
    co_return shared_kernel::MarkingLink{};
  }
  // Stores the marking locally and in the outbox; gives its id. Throws
  // when it cannot (for instance while signed out).
  virtual QCoro::Task<shared_kernel::MarkingId> recordMarking(shared_kernel::NewMarking) {
    throw std::runtime_error("markings are not available");
    co_return shared_kernel::MarkingId{};
  }
  virtual QCoro::Task<> completeMarking(shared_kernel::DateTime, shared_kernel::MarkingId) { co_return; }
  virtual QCoro::Task<std::string> nextTagForHarvestObject(shared_kernel::HarvestObjectId,
                                                           std::optional<shared_kernel::HarvestSubObjectId>,
                                                           std::string row1) {
    throw std::runtime_error("no tags are available");
    co_return row1;
  }
  virtual void askAssortment(std::vector<std::string>, shared_kernel::HarvestObjectId, shared_kernel::MarkingId) {}
  virtual QCoro::Task<> drainForwardingOutbox() { co_return; }
  virtual QCoro::Task<> drainMarkingOutbox() { co_return; }
};

}  // namespace app_chains
