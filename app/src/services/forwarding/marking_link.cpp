/*
 * Decides which load and assortment a marking belongs to, and steps through the candidates when
 * that stays open. linkMarking narrows by the chosen key, then by what droppedNear finds, then by
 * LoadState::onBoard, and returns at most one key or else candidates in load order.
 * AssortmentQuestion walks such a list: next leaves the question as it is and returns a copy with
 * a new start time, from which remaining measures.
 */
#include "services/forwarding/marking_link.h"

#include <algorithm>

#include "shared_kernel/geo_distance.h"

namespace services {
namespace {

constexpr std::int64_t kDroppedNearMicros = 1'800'000'000;
constexpr double kDroppedNearMetres = 100.0;

bool contains(const std::vector<std::string>& keys, const std::string& key) {
  return std::find(keys.begin(), keys.end(), key) != keys.end();
}

}  // namespace

std::vector<std::string> LoadState::onBoard() const {
  std::vector<std::string> keys;
  for (const auto& key : load.assortmentKeys) {
    if (!drops.contains(key) && !contains(keys, key)) keys.push_back(key);
  }
  return keys;
}

std::vector<std::string> droppedNear(const LoadState& state, const std::map<std::string, Landing>& landings,
                                     const shared_kernel::DateTime& now, const shared_kernel::LatLng& at) {
  std::vector<std::string> keys;
  for (const auto& [key, drop] : state.drops) {
    // A drop exactly 30 minutes old still counts, and so does one dated after `now`, whose age is
    // negative.
    if (now.microsecondsSinceEpoch() - drop.droppedAt.microsecondsSinceEpoch() > kDroppedNearMicros) continue;
    auto landing = landings.find(drop.landingId);
    if (landing == landings.end()) continue;
    const double d = shared_kernel::flatDistance(at, {landing->second.latitude, landing->second.longitude});
    if (d <= kDroppedNearMetres) keys.push_back(key);
  }
  return keys;
}

MarkingLink linkMarking(const std::optional<LoadState>& active, const std::optional<std::string>& chosenKey,
                        const std::map<std::string, Landing>& landings,
                        const std::optional<LoadState>& lastUnloaded, const shared_kernel::DateTime& now,
                        const shared_kernel::LatLng& at) {
  if (active) {
    const auto& load = active->load;
    if (chosenKey && contains(load.assortmentKeys, *chosenKey)) return {load.id, chosenKey, {}};
    // Asked before onBoard, so with A just put down here and B the last one on board, the marking
    // goes to A.
    const auto near = droppedNear(*active, landings, now, at);
    if (near.size() == 1) return {load.id, near.front(), {}};
    const auto onBoard = active->onBoard();
    if (onBoard.size() == 1) return {load.id, onBoard.front(), {}};
    // With nothing near and nothing on board the link still names the load, with no candidates.
    MarkingLink link{load.id, std::nullopt, {}};
    // Walking the load's keys gives load order, while `near` comes in the map's key order: keys B,
    // A, C with A put down here and the others on board give B, A, C.
    for (const auto& key : load.assortmentKeys) {
      if ((contains(onBoard, key) || contains(near, key)) && !contains(link.candidates, key)) {
        link.candidates.push_back(key);
      }
    }
    return link;
  }
  if (!lastUnloaded) return {};
  const auto near = droppedNear(*lastUnloaded, landings, now, at);
  if (near.empty()) return {};
  if (near.size() == 1) return {lastUnloaded->load.id, near.front(), {}};
  MarkingLink link{lastUnloaded->load.id, std::nullopt, {}};
  for (const auto& key : lastUnloaded->load.assortmentKeys) {
    if (contains(near, key) && !contains(link.candidates, key)) link.candidates.push_back(key);
  }
  return link;
}

std::optional<AssortmentQuestion> AssortmentQuestion::first(std::vector<std::string> candidates,
                                                            std::int64_t harvestObjectId, std::string markingId,
                                                            const shared_kernel::DateTime& now) {
  if (candidates.size() < 2) return std::nullopt;
  return AssortmentQuestion{std::move(markingId), harvestObjectId, std::move(candidates), 0, now};
}

std::optional<AssortmentQuestion> AssortmentQuestion::next(const shared_kernel::DateTime& now) const {
  // Adding to index, not subtracting from size(), keeps an empty list from wrapping round to a
  // huge unsigned number.
  if (index + 1 >= candidates.size()) return std::nullopt;
  AssortmentQuestion following = *this;
  following.index = index + 1;
  following.shownAt = now;
  return following;
}

double AssortmentQuestion::remaining(const shared_kernel::DateTime& now) const {
  const std::int64_t elapsedMillis = (now.microsecondsSinceEpoch() - shownAt.microsecondsSinceEpoch()) / 1000;
  // After 1,250 ms this is (5000 - 1250) / 5000 = 0.75.
  const double left = static_cast<double>(kShowMicros / 1000 - elapsedMillis) / static_cast<double>(kShowMicros / 1000);
  // A `now` before shownAt would give more than 1, and one past the 5 s less than 0.
  return std::clamp(left, 0.0, 1.0);
}

}  // namespace services
