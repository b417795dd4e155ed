#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

#include "foundation/async.h"
#include "foundation/error.h"
#include "foundation/lifetime.h"
#include "foundation/logger.h"
#include "services/forwarding/assortments.h"
#include "services/forwarding/piles.h"
#include "services/gps/device_position.h"
#include "services/preferences/layer_filter_preference.h"
#include "services/unique_logs/unique_log_distribution.h"
#include "services/unique_logs/unique_logs_bloc.h"
#include "ui/workspace/forwarding/map_forwarding_state.h"
#include "ui/workspace/card/layer_filter/layer_filter_bloc.h"
#include "ui/workspace/card/map_card_sources.h"
#include "ui/workspace/card/layers/estimated_piles_layer.h"

namespace ui::workspace {

// Where the card is with its stems.
enum class MapCardPhase {
  // The stems are being read: a progress indicator.
  loading,
  // Read; the map, or "No stems found" when no stem has a coordinate.
  loaded,
  // The read failed: a short failure text (the reason is in the log).
  failed,
};

// The state and data flow of one object map card, apart from its widget:
// reads the object's stems, estimates its piles on a worker, follows the
// machine's position (in the unique-log finder's steps), the assortment groups, the forwarding
// service, the load tracks, the landings and the markings, and feeds the
// unique-log finder and distribution. `start()` runs once when the card is
// first shown, `dispose()` when it goes (also from the destructor); every
// step that finishes after disposal changes nothing.
class MapCardController : public QObject {
  Q_OBJECT

 public:
  MapCardController(MapCardSources& sources, std::int64_t harvestObjectId,
                    std::optional<std::int64_t> harvestSubObjectId, foundation::Logger& log = foundation::logger(),
                    QObject* parent = nullptr);
  ~MapCardController() override;

  void start();
  void dispose();
  bool isShown() const { return _started && _lifetime.alive(); }
  bool isDisposed() const { return _disposed; }

  std::int64_t harvestObjectId() const { return _harvestObjectId; }
  std::optional<std::int64_t> harvestSubObjectId() const { return _harvestSubObjectId; }
  MapCardSources& sources() const { return _sources; }

  // ---- what the card holds
  MapCardPhase phase() const { return _phase; }
  // Stem loading ran to its end (the followers started) or stopped.
  bool loadingDone() const { return _loadingDone; }
  // Each machine's stems: a run of `allStems()`, in the order read.
  const std::vector<std::span<const services::Stem>>& stemsPerMachine() const { return _stemsPerMachine; }
  // Machine after machine; shared and never changed once made.
  const std::shared_ptr<const std::vector<services::Stem>>& allStems() const { return _allStems; }
  // Whether at least one stem has a coordinate row.
  bool hasStemCoordinates() const;
  const std::vector<services::EstimatedPile>& estimatedPiles() const { return _piles; }
  const std::vector<services::AssortmentGroup>& groups() const { return _groups; }
  const std::vector<services::ObjectProduct>& objectProducts() const { return _products; }
  // The object's products and its groups were read (both locally, at
  // start): until then an assortment's name is not known yet, which is not
  // the same as unclassified.
  bool assortmentsKnown() const { return _productsRead && _groupsRead; }
  const std::optional<std::int64_t>& organizationId() const { return _organizationId; }
  const std::optional<std::int64_t>& diameterTolerance() const { return _diameterTolerance; }
  const std::optional<std::int64_t>& lengthTolerance() const { return _lengthTolerance; }
  const MapCardTracks& loadTracks() const { return _loadTracks; }
  const std::vector<services::Landing>& landings() const { return _landings; }
  const std::map<std::string, services::LandingSummary>& landingContents() const { return _landingContents; }
  bool landingContentsFailed() const { return _landingContentsFailed; }
  // Landing-content reads under way.
  int landingContentReads() const { return *_landingReads; }
  // The object's markings as the source handed them (shared, not copied).
  const std::vector<shared_kernel::Marking>& markings() const { return *_markings; }
  std::optional<shared_kernel::LatLng> lastForwardedPosition() const;
  services::LogCards logCards() const { return _logCards; }
  bool logCardsChosenByUser() const { return _logCardsChosen; }
  const std::set<std::string>& chosenAssortmentKeys() const { return _chosenKeys; }
  const std::optional<shared_kernel::LatLng>& selectedDistributionLocation() const { return _selectedLocation; }

  services::UniqueLogsBloc& finder() { return *_finder; }
  services::UniqueLogDistributionBloc& distribution() { return *_distribution; }
  // The layer switches (the layer menu adds the user's choices).
  LayerFilterBloc& layerSwitches() { return *_layerSwitches; }

  // ---- derived values
  services::Assortments assortmentsBuilder() const {
    return services::Assortments(_groups);
  }
  std::vector<services::Assortment> assortments() const;
  std::vector<services::EstimatedPile> visiblePiles() const;
  const services::EstimatedPile* pileOf(const services::UniqueLog& log) const;
  std::optional<std::int64_t> metresToPile(const services::UniqueLog& log) const;
  // The same from `from` (none: no metres).
  std::optional<std::int64_t> metresToPile(const services::UniqueLog& log,
                                           const std::optional<shared_kernel::LatLng>& from) const;
  // The marks of the piles of the first four unique logs (pile key → mark).
  PileMarks pileMarks(const std::vector<services::UniqueLog>& logs) const;
  // Findability colour of a unique log (ARGB).
  static std::uint32_t findabilityColor(double eyeMargin);
  // The load keys the finder is told: the active load's keys when it
  // belongs to this object, else none.
  std::set<std::string> loadKeys() const;
  // How many log cards a mode shows.
  static int logCardCount(services::LogCards mode);
  // The cards at the piles (row 9): the first ones of the finder's list
  // while unique logs are on, the mode puts them at piles and a location is
  // known; else none.
  std::vector<services::UniqueLog> cardsAtPiles() const;
  // The cards in the bottom row (row 13): the first four while unique logs
  // are on and the mode is fourAtBottom; else none.
  std::vector<services::UniqueLog> cardsInRow() const;
  // Per unique log (the first four), whether its pile is drawn with this
  // log's number (only while estimated piles are on).
  std::vector<bool> uniqueStemFlags(const std::vector<services::UniqueLog>& logs) const;
  // Where a unique log is to be found: its pile's position, else its own.
  shared_kernel::LatLng placeOf(const services::UniqueLog& log) const;
  // A card in the row tapped: holds the log (tapping the held one releases
  // it). Gives where the camera goes: none for the held log.
  std::optional<shared_kernel::LatLng> tapCard(const services::UniqueLog& log);

  // ---- user actions
  // Chosen by the user: a later preference restore is ignored; stored.
  void chooseLogCards(services::LogCards mode);
  // The new set; when not empty and estimated piles are off, switches them
  // on as a user toggle.
  void chooseAssortments(std::set<std::string> keys);
  void selectDistributionLocation(std::optional<shared_kernel::LatLng> location);
  // Saves the groups the grouping dialog gave (only with an organization).
  // Fails with the save's reason.
  QCoro::Task<> saveGroups(std::vector<services::AssortmentGroup> groups);
  // "Set as current location": a position at the point, now.
  void setCurrentLocation(const shared_kernel::LatLng& point, const shared_kernel::DateTime& now);

  // ---- landings (the forwarding parts of the card use these)
  QCoro::Task<> loadLandingContents();

  // ---- the landing draft, the load review and its pending answer: the
  // card's forwarding rows open and close them; disposal releases them.
  forwarding::MapForwardingState& forwardingState() { return *_forwarding; }
  services::LoadReview* review() const { return _forwarding->review(); }

 signals:
  // Something the card draws changed.
  void changed();
  void stemsLoaded();
  void loadingFinished();
  void pilesChanged();
  void markingsChanged(const std::vector<shared_kernel::Marking>& markings);
  void landingsChanged();
  void loadTracksChanged();
  // The forwarding service's load progress changed.
  void progressChanged();
  void reviewChanged();
  void landingDraftChanged();
  // Only the newest pile estimate lands; for tests and the benchmark.
  void pileEstimateDropped();

 private:
  QCoro::Task<> loadStems();
  QCoro::Task<> loadProducts();
  void recomputePiles();
  QCoro::Task<> estimatePiles(std::uint64_t generation, std::shared_ptr<const std::vector<services::Stem>> stems,
                              services::Assortments assortments, std::unordered_set<shared_kernel::LogRef> claimed);
  void tellFinderOfForwarding();
  void followPosition();
  // The object's groups from the local database; every change recomputes
  // the piles and tells the finder.
  void watchGroups();
  void followForwarding();
  void onMarkings(shared_kernel::SharedMarkings markings);
  void onPosition(const std::optional<shared_kernel::Position>& position);
  void startDetached(QCoro::Task<> task, const char* what);

  MapCardSources& _sources;
  const std::int64_t _harvestObjectId;
  const std::optional<std::int64_t> _harvestSubObjectId;
  foundation::Logger& _log;

  bool _started = false;
  bool _disposed = false;
  MapCardPhase _phase = MapCardPhase::loading;
  bool _loadingDone = false;
  std::vector<std::span<const services::Stem>> _stemsPerMachine;
  std::shared_ptr<const std::vector<services::Stem>> _allStems = std::make_shared<const std::vector<services::Stem>>();
  // The stems the piles point into.
  std::shared_ptr<const std::vector<services::Stem>> _pileStems;
  std::vector<services::EstimatedPile> _piles;
  // The pile of each stem per assortment key (the first pile that holds
  // it), made when first asked after the piles changed: pileOf runs for
  // every unique log at every position the finder takes.
  mutable std::unordered_map<std::string, const services::EstimatedPile*> _pileOfStem;
  mutable bool _pileOfStemStale = true;
  std::uint64_t _pileGeneration = 0;
  std::vector<services::AssortmentGroup> _groups;
  std::vector<services::ObjectProduct> _products;
  bool _productsRead = false;
  bool _groupsRead = false;
  std::optional<std::int64_t> _organizationId;
  std::optional<std::int64_t> _diameterTolerance;
  std::optional<std::int64_t> _lengthTolerance;
  MapCardTracks _loadTracks;
  std::vector<services::Landing> _landings;
  std::map<std::string, services::LandingSummary> _landingContents;
  bool _landingContentsFailed = false;
  // Shared with the reads, which may end after the controller.
  std::shared_ptr<int> _landingReads = std::make_shared<int>(0);
  std::unique_ptr<forwarding::MapForwardingState> _forwarding;
  services::LogCards _logCards = services::LogCards::twoAtPiles;
  bool _logCardsChosen = false;
  std::set<std::string> _chosenKeys;
  std::optional<shared_kernel::LatLng> _selectedLocation;
  shared_kernel::SharedMarkings _markings = shared_kernel::shareMarkings();
  bool _markingsOpen = true;
  // The positions the unique-log finder was told: one goes to it once it
  // moved far enough from the last one told.
  services::MoveGate _finderMoves{services::PositionMoves::uniqueLogFinder};

  std::unique_ptr<services::UniqueLogsBloc> _finder;
  std::unique_ptr<services::UniqueLogDistributionBloc> _distribution;
  std::unique_ptr<LayerFilterBloc> _layerSwitches;

  MapCardSources::Handle _databaseClosing;
  MapCardSources::Handle _orthophoto;
  MapCardSources::Handle _position;
  MapCardSources::Handle _markingsWatch;
  MapCardSources::Handle _groupsWatch;
  MapCardSources::Handle _landingsWatch;
  MapCardSources::Handle _tracksWatch;
  QMetaObject::Connection _layerSave;
  MapCardSources::Handle _claimed;
  MapCardSources::Handle _progress;

  foundation::Lifetime _lifetime;
};

}  // namespace ui::workspace
