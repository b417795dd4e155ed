/*
 * Sorts the logs of estimated piles into those on this load and those still free, then tracks
 * which piles are switched on. `of` builds that split once. After that `toggle` changes only the
 * set of taken ids, and the claims, releases and totals are worked out afresh from it at each
 * call.
 */
#include "services/forwarding/load_review.h"

namespace services {

LoadReview::LoadReview(std::vector<ReviewPile> piles, StemList stems)
    : _stems(std::move(stems)), _piles(std::move(piles)) {
  // Walks the member, because the parameter `piles` has already been moved from.
  for (const auto& pile : _piles) {
    if (!pile.onLoad.empty()) _taken.insert(pile.id);
  }
}

std::unique_ptr<LoadReview> LoadReview::of(const Assortments& assortments, const std::unordered_set<LogRef>& loadLogs,
                                           const std::unordered_set<LogRef>& claimed,
                                           const std::vector<std::string>& keys, StemList stems) {
  if (!stems) stems = std::make_shared<const std::vector<Stem>>();
  std::vector<ReviewPile> piles;
  for (EstimatedPile& pile : PileEstimator::estimate(*stems, assortments)) {
    if (std::find(keys.begin(), keys.end(), pile.assortment.key) == keys.end()) continue;
    ReviewPile review{pile.key(), pile, {}, {}};
    for (auto& [ref, key] : logsToClaim(pile, assortments, {}, keys)) {
      // Tested before `claimed`, so a log of this load counts as on board even if it is claimed
      // too. A log claimed but not on this load goes into neither map.
      if (loadLogs.contains(ref)) {
        review.onLoad.emplace(ref, key);
      } else if (!claimed.contains(ref)) {
        review.free.emplace(ref, key);
      }
    }
    if (review.onLoad.empty() && review.free.empty()) continue;
    piles.push_back(std::move(review));
  }
  return std::unique_ptr<LoadReview>(new LoadReview(std::move(piles), std::move(stems)));
}

void LoadReview::toggle(const ReviewPile& pile) {
  // `erase` returns 0 when the id was absent, and only then is it inserted.
  if (!_taken.erase(pile.id)) _taken.insert(pile.id);
  emit changed();
}

std::map<LogRef, std::optional<std::string>> LoadReview::toClaim() const {
  std::map<LogRef, std::optional<std::string>> result;
  for (const auto& pile : _piles) {
    // A pile with 3 logs on the load and 2 free ones claims nothing, even when taken.
    if (isTaken(pile) && pile.onLoad.empty()) result.insert(pile.free.begin(), pile.free.end());
  }
  return result;
}

std::set<LogRef> LoadReview::toRelease() const {
  std::set<LogRef> result;
  for (const auto& pile : _piles) {
    if (isTaken(pile)) continue;
    for (const auto& entry : pile.onLoad) result.insert(entry.first);
  }
  return result;
}

int LoadReview::pileCount() const {
  int count = 0;
  for (const auto& pile : _piles) count += isTaken(pile) ? 1 : 0;
  return count;
}

std::int64_t LoadReview::logCount() const {
  std::int64_t count = 0;
  for (const auto& pile : _piles) {
    // Such a pile counts 3 logs, not 5.
    if (isTaken(pile)) count += static_cast<std::int64_t>(counted(pile).size());
  }
  return count;
}

double LoadReview::volumeM3() const {
  // A set, so a log listed by two piles adds its volume once.
  std::unordered_set<LogRef> logs;
  for (const auto& pile : _piles) {
    if (!isTaken(pile)) continue;
    for (const auto& entry : counted(pile)) logs.insert(entry.first);
  }
  return volumeOf(logs, *_stems);
}

}  // namespace services
