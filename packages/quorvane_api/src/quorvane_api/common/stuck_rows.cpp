/*
 * Tells a held row just once, since the count equals kPasses on a single pass, and forgets it when
 * taken.
 */
#include "quorvane_api/common/stuck_rows.h"

namespace quorvane_api {

void StuckRows::heldWhileOthersWent(const Row& row) {
  Count& count = _held[keyOf(row.outbox, row.id)];
  count.row = row;
  if (++count.passes == kPasses && onStuck) onStuck(row);
}

void StuckRows::taken(const std::string& outbox, const std::string& id) {
  if (_held.empty()) return;
  const auto at = _held.find(keyOf(outbox, id));
  if (at == _held.end()) return;
  // Copied before the erase, which destroys the entry; onTaken then runs with the count already
  // gone.
  const Count count = at->second;
  _held.erase(at);
  if (count.passes >= kPasses && onTaken) onTaken(count.row);
}

int StuckRows::passesHeld(const std::string& outbox, const std::string& id) const {
  const auto at = _held.find(keyOf(outbox, id));
  return at == _held.end() ? 0 : at->second.passes;
}

}  // namespace quorvane_api
