#pragma once

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include <QObject>

#include "services/forwarding/piles.h"

namespace services {

// One estimated pile of the assortments about to be unloaded, with its logs
// on this load and its logs no load has claimed.
struct ReviewPile {
  std::string id;
  EstimatedPile pile;
  std::map<LogRef, std::optional<std::string>> onLoad;
  std::map<LogRef, std::optional<std::string>> free;
};

// Which piles the load really took, as the driver confirms before an
// unload: a pile is taken at first when the load holds logs of it; each
// toggle tells `changed`.
class LoadReview : public QObject {
  Q_OBJECT

 public:
  using StemList = std::shared_ptr<const std::vector<Stem>>;

  // The piles of `keys` that still have logs on this load or free logs.
  static std::unique_ptr<LoadReview> of(const Assortments& assortments, const std::unordered_set<LogRef>& loadLogs,
                                        const std::unordered_set<LogRef>& claimed,
                                        const std::vector<std::string>& keys, StemList stems);

  const std::vector<ReviewPile>& piles() const { return _piles; }
  bool isTaken(const ReviewPile& pile) const { return _taken.contains(pile.id); }
  void toggle(const ReviewPile& pile);

  // The free logs of taken piles that had none on the load.
  std::map<LogRef, std::optional<std::string>> toClaim() const;
  // The load's logs of piles switched off.
  std::set<LogRef> toRelease() const;

  int pileCount() const;
  std::int64_t logCount() const;
  double volumeM3() const;

 signals:
  void changed();

 private:
  LoadReview(std::vector<ReviewPile> piles, StemList stems);
  const std::map<LogRef, std::optional<std::string>>& counted(const ReviewPile& pile) const {
    return pile.onLoad.empty() ? pile.free : pile.onLoad;
  }

  StemList _stems;
  std::vector<ReviewPile> _piles;
  std::set<std::string> _taken;
};

}  // namespace services
