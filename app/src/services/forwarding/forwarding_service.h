#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include <QObject>
#include <qcoro/qcorotask.h>

#include "foundation/clock.h"
#include "foundation/lifetime.h"
#include "foundation/timer.h"
#include "services/forwarding/assortments.h"
#include "services/forwarding/forwarding_values.h"
#include "services/gps/device_position.h"
#include "services/forwarding/load_review.h"
#include "services/forwarding/load_track.h"
#include "services/forwarding/marking_link.h"
#include "services/forwarding/piles.h"

namespace foundation {
class Logger;
template <typename T>
class Pending;
}  // namespace foundation
namespace quorvane_api {
template <typename T>
class WatchStream;
struct ForwarderLoad;
struct LoadDrop;
class AssortmentGroupsFeature;
class ControlMeasurementFeature;
class ForwardingFeature;
class OrganizationFeature;
}  // namespace quorvane_api

namespace services {

struct LoadAssortmentProgress {
  std::string key;
  std::int64_t logCount = 0;
  double volumeM3 = 0;
  // Where this assortment of the load was put down; none while on board.
  std::optional<std::string> landingId;

  friend bool operator==(const LoadAssortmentProgress&, const LoadAssortmentProgress&) = default;
};

struct LoadProgress {
  ForwarderLoad load;
  // One per key of the load, in the load's order.
  std::vector<LoadAssortmentProgress> assortments;

  std::vector<LoadAssortmentProgress> onBoard() const;
  friend bool operator==(const LoadProgress&, const LoadProgress&) = default;
};

// The follower of the forwarder's active load: records its track (also in a
// journal beside the database), estimates the piles of the assortments on
// board, claims a pile's logs once the forwarder stood beside it, publishes
// the load's progress, links new markings to the load and asks which
// assortment a marking was when that is not clear. Runs on the event loop.
class ForwardingService : public QObject {
  Q_OBJECT

 public:
  struct Features {
    quorvane_api::ForwardingFeature& forwarding;
    quorvane_api::AssortmentGroupsFeature& assortmentGroups;
    quorvane_api::OrganizationFeature& organization;
    quorvane_api::ControlMeasurementFeature& controlMeasurement;
  };
  using StemList = std::shared_ptr<const std::vector<Stem>>;
  // The folder of the track journals (the database's), or none for no
  // journal.
  using JournalFolder = std::function<std::optional<std::filesystem::path>()>;

  ForwardingService(Features features, DevicePosition& position, const foundation::Clock& clock,
                    foundation::TimerFactory& timers, JournalFolder journalFolder = {},
                    foundation::Logger* log = nullptr, QObject* parent = nullptr);
  ~ForwardingService() override;

  // The process's service, as the composition root set it (none before).
  static ForwardingService* instance() { return _instance; }
  static void setInstance(ForwardingService* service) { _instance = service; }

  // Begins following the active load; a second call does nothing.
  void start();
  // Stops following and stores the track; for the end of the program.
  QCoro::Task<> shutDown();

  const std::optional<LoadProgress>& progress() const { return _progress; }
  const std::unordered_set<LogRef>& claimed() const { return _claimed; }
  const std::optional<std::string>& chosenAssortment() const { return _chosen; }
  const std::optional<AssortmentQuestion>& question() const { return _question; }
  const TrackPoints& trackPoints() const { return _trackPoints; }
  const StemList& stems() const { return _stems; }
  // The claimed logs no longer on the machine.
  std::unordered_set<LogRef> hauled() const;
  const std::optional<std::string>& activeLoadId() const { return _activeLoadId; }
  // Outbox drains the service started that have not ended yet.
  int drainsUnderWay() const { return *_drains; }
  // The piles being watched, by pile key.
  const std::map<std::string, EstimatedPile>& piles() const { return _piles; }

  std::optional<std::string> chooseAssortment(std::optional<std::string> key);
  // Refreshes the backend's claims of the object, then reads `claimed`.
  QCoro::Task<> refreshClaimed(std::int64_t harvestObjectId);

  // ---- markings
  QCoro::Task<MarkingLink> linkForMarking(shared_kernel::Position position);
  void askAssortment(std::vector<std::string> candidates, std::int64_t harvestObjectId, std::string markingId);
  bool answerAssortment();
  // The driver says "no" to the candidate shown: the next candidate shows
  // at once, or the question goes after the last one (the marking then
  // keeps no assortment). False when no question was showing.
  bool declineAssortment();
  // How the object's assortments are shown, by key: the display name (none
  // for an assortment without one) and the colour (ARGB) the map gives it.
  struct AssortmentLook {
    std::optional<std::string> name;
    std::uint32_t colour = 0;
  };
  QCoro::Task<std::map<std::string, AssortmentLook>> assortmentLooks(std::int64_t harvestObjectId);

  // ---- review before an unload
  std::unique_ptr<LoadReview> review(const std::vector<std::string>& keys) const;
  QCoro::Task<> applyReview(const LoadReview& review);

 signals:
  void progressChanged(const std::optional<services::LoadProgress>& progress);
  void claimedChanged();
  void chosenAssortmentChanged(const std::optional<std::string>& key);
  void questionChanged(const std::optional<services::AssortmentQuestion>& question);
  void trackPointsChanged(const services::TrackPoints& points);

 private:
  void onActiveLoad(const std::optional<ForwarderLoad>& load);
  QCoro::Task<> follow(ForwarderLoad load, std::uint64_t generation);
  // Builds the load's track from its stored track and its journal; `done`
  // completes when the track is in (or will not come).
  QCoro::Task<> mergeStoredTrack(std::string loadId, std::uint64_t generation,
                                 std::shared_ptr<foundation::Pending<void>> done);
  // Makes the load's track: the stored points (none: unreadable), then the
  // journal's points they lack (`unsaved`), and hands it the journal.
  void mergeJournal(const std::string& loadId, std::uint64_t generation, std::shared_ptr<TrackJournal> journal,
                    const std::optional<std::vector<shared_kernel::LatLng>>& stored,
                    const std::vector<shared_kernel::LatLng>& unsaved);
  void stop();
  void recomputePiles();
  // The piles again after the claims of `changed` logs changed: only the
  // stops of those logs' stems when the piles were estimated against the
  // claims just before, else all.
  void updatePiles(const std::vector<LogRef>& changed);
  void publish();
  QCoro::Task<> onPosition(DevicePosition::Value position, std::uint64_t generation);
  void showQuestion(std::optional<AssortmentQuestion> question);
  std::vector<std::string> onBoardKeys() const;
  std::shared_ptr<TrackJournal> journalFor(const std::string& loadId);
  LoadTrack::Save trackStore();

  // Starts an outbox drain without waiting for it.
  void drainLater();
  void setProgress(std::optional<LoadProgress> progress);
  void setClaimed(std::unordered_set<LogRef> claimed);
  void setTrackPoints(TrackPoints points);

  Features _features;
  DevicePosition& _position;
  const foundation::Clock& _clock;
  foundation::TimerFactory& _timers;
  JournalFolder _journalFolder;
  foundation::Logger& _log;

  std::unique_ptr<quorvane_api::WatchStream<std::optional<quorvane_api::ForwarderLoad>>> _activeWatch;
  // Counts followed loads (and stops): work begun for an older one drops
  // what it read.
  std::uint64_t _generation = 0;
  std::optional<std::string> _activeLoadId;
  std::optional<ForwarderLoad> _load;

  std::optional<LoadProgress> _progress;
  std::unordered_set<LogRef> _claimed;
  std::optional<std::string> _chosen;
  std::optional<AssortmentQuestion> _question;
  TrackPoints _trackPoints;
  StemList _stems = std::make_shared<const std::vector<Stem>>();
  Assortments _assortments;

  std::map<LogRef, std::optional<std::string>> _loadLogs;
  std::map<std::string, LoadDrop> _drops;
  // Point into _pileStems.
  std::map<std::string, EstimatedPile> _piles;
  // Where the piles lie, for the detector.
  PilePositions _pilePositions;
  // The stops of _pileStems, and the keys of the piles each put in _piles.
  std::unique_ptr<PileStops> _pileStops;
  std::vector<std::vector<std::string>> _stopPiles;
  // False when two stops gave a pile of one key (then every change
  // estimates all).
  bool _pilesByStop = false;
  // Counts the changes of `claimed`; the piles were estimated at
  // _pilesClaimedVersion.
  std::uint64_t _claimedVersion = 0;
  std::uint64_t _pilesClaimedVersion = 0;
  StemList _pileStems;
  std::unique_ptr<PassedPileDetector> _detector = std::make_unique<PassedPileDetector>();
  std::unique_ptr<LoadTrack> _track;

  std::unique_ptr<quorvane_api::WatchStream<std::map<LogRef, std::optional<std::string>>>> _loadLogsWatch;
  std::unique_ptr<quorvane_api::WatchStream<std::map<std::string, quorvane_api::LoadDrop>>> _dropsWatch;
  QMetaObject::Connection _positionConnection;
  std::unique_ptr<foundation::Timer> _questionTimer;
  std::shared_ptr<int> _drains = std::make_shared<int>(0);

  static inline ForwardingService* _instance = nullptr;
  // Ends first, before the members go.
  foundation::Lifetime _lifetime;
};

}  // namespace services
