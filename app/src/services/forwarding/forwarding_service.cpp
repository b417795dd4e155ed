/*
 * Follows the active load: reads its stems, groups, claims and track, estimates the piles still to
 * fetch, and claims the logs of piles the device passes. start watches the active load,
 * onActiveLoad stops the old one and launches follow, and follow connects the watches and
 * positions that keep _loadLogs, _drops and _piles current. publish turns that state into the
 * progress listeners get. Nearly every step suspends, so work done for a load carries the
 * _generation it began with and compares it, together with a lifetime token, before it changes
 * what the members hold.
 */
#include "services/forwarding/forwarding_service.h"

#include <algorithm>

#include "foundation/async.h"
#include "foundation/worker.h"
#include "foundation/logger.h"
#include "quorvane_api/features/assortment_groups/assortment_groups_feature.h"
#include "quorvane_api/features/control_measurement/control_measurement_feature.h"
#include "quorvane_api/features/forwarding/forwarding_feature.h"
#include "quorvane_api/features/organization/organization_feature.h"
#include "services/forwarding/assortments_backend.h"
#include "services/forwarding/forwarding_backend.h"

namespace services {
namespace {

std::vector<LogRef> keysIn(const std::map<LogRef, std::optional<std::string>>& logs) {
  std::vector<LogRef> keys;
  keys.reserve(logs.size());
  for (const auto& entry : logs) keys.push_back(entry.first);
  return keys;
}

// The same keys as keysIn gives, but as the hash set that the review takes.
std::unordered_set<LogRef> keysOf(const std::map<LogRef, std::optional<std::string>>& logs) {
  std::unordered_set<LogRef> keys;
  for (const auto& entry : logs) keys.insert(entry.first);
  return keys;
}

}  // namespace

std::vector<LoadAssortmentProgress> LoadProgress::onBoard() const {
  std::vector<LoadAssortmentProgress> result;
  for (const auto& entry : assortments) {
    // An assortment with no landing has not been dropped, so it is still on the machine.
    if (!entry.landingId) result.push_back(entry);
  }
  return result;
}

ForwardingService::ForwardingService(Features features, DevicePosition& position, const foundation::Clock& clock,
                                     foundation::TimerFactory& timers, JournalFolder journalFolder,
                                     foundation::Logger* log, QObject* parent)
    : QObject(parent),
      _features(features),
      _position(position),
      _clock(clock),
      _timers(timers),
      _journalFolder(std::move(journalFolder)),
      _log(log ? *log : foundation::logger()) {}

ForwardingService::~ForwardingService() {
  // Ended first: suspended coroutines hold a token of this lifetime, and it tells them on resuming
  // that the members are gone.
  _lifetime.end();
  QObject::disconnect(_positionConnection);
  // Cleared only when it points here, so another service set as the instance since then stays in
  // place.
  if (_instance == this) _instance = nullptr;
}

void ForwardingService::start() {
  // A second call does nothing, which keeps it to one watch and one connection.
  if (_activeWatch) return;
  _log.i("forwarding: following the active load");
  _activeWatch = _features.forwarding.watchActiveLoad();
  connect(_activeWatch.get(), &quorvane_api::WatchStreamBase::changed, this, [this] {
    // A watch that has no value yet is passed over; taking it as "no load" would stop the load
    // being followed.
    if (_activeWatch->value()) onActiveLoad(loadFrom(*_activeWatch->value()));
  });
  // The signal reports later changes only, so a value that is already there is taken by hand.
  // Getting the same load twice does no harm, as onActiveLoad ignores the id it already follows.
  if (_activeWatch->value()) onActiveLoad(loadFrom(*_activeWatch->value()));
}

QCoro::Task<> ForwardingService::shutDown() {
  // The watch goes first so that no new load is taken up. The track is then moved out before
  // stop(), which would otherwise store it detached; here the save is awaited, so the shutdown
  // does not finish ahead of it.
  _activeWatch.reset();
  std::unique_ptr<LoadTrack> track = std::move(_track);
  stop();
  if (!track) co_return;
  auto saving = track->save();
  co_await std::move(saving);
}

void ForwardingService::drainLater() {
  // The coroutine gets what it needs as parameters, which are copied into its frame. Captures
  // would live in the lambda object, and that is gone once this function returns while the drain
  // still runs. The count is shared for the same reason: it can outlast the service.
  auto draining = [](quorvane_api::ForwardingFeature& forwarding, std::shared_ptr<int> count) -> QCoro::Task<> {
    ++*count;
    try {
      auto task = forwarding.drainOutbox();
      co_await std::move(task);
    } catch (...) {
      // Lowered on failure too, so the count does not stay up after a failed drain; the exception
      // goes on to the detached start.
      --*count;
      throw;
    }
    --*count;
  };
  foundation::startDetached(draining(_features.forwarding, _drains), "forwarding: outbox drain", &_log);
}

// ---- observables

void ForwardingService::setProgress(std::optional<LoadProgress> progress) {
  // Equal progress ends here, so publish can be called after each change without listeners hearing
  // the same state twice.
  if (progress == _progress) return;
  _progress = std::move(progress);
  emit progressChanged(_progress);
}

void ForwardingService::setClaimed(std::unordered_set<LogRef> claimed) {
  if (claimed == _claimed) return;
  _claimed = std::move(claimed);
  // Counts real changes only. updatePiles compares it with the number the piles were made at to
  // see how many changes lie between.
  ++_claimedVersion;
  emit claimedChanged();
}

void ForwardingService::setTrackPoints(TrackPoints points) {
  if (points == _trackPoints) return;
  _trackPoints = std::move(points);
  emit trackPointsChanged(_trackPoints);
}

std::optional<std::string> ForwardingService::chooseAssortment(std::optional<std::string> key) {
  if (key != _chosen) {
    _chosen = std::move(key);
    emit chosenAssortmentChanged(_chosen);
  }
  return _chosen;
}

std::unordered_set<LogRef> ForwardingService::hauled() const {
  // Begins with every claimed log and takes out those of the current load that are not yet dropped
  // or have no assortment. With a, b and c claimed, a and b in the load as K1 and K2, and a drop
  // for K1 alone, a and c remain.
  std::unordered_set<LogRef> result = _claimed;
  for (const auto& [ref, key] : _loadLogs) {
    if (!key || !_drops.contains(*key)) result.erase(ref);
  }
  return result;
}

std::vector<std::string> ForwardingService::onBoardKeys() const {
  if (!_load) return {};
  return LoadState{*_load, _drops}.onBoard();
}

QCoro::Task<> ForwardingService::refreshClaimed(std::int64_t harvestObjectId) {
  // The token is a local of the coroutine, so it can be asked after each await, when this object
  // may no longer exist.
  const auto alive = _lifetime.token();
  auto refreshing = _features.forwarding.refreshClaimed(harvestObjectId);
  co_await std::move(refreshing);
  if (!alive) co_return;
  auto reading = _features.forwarding.claimedOnObject(harvestObjectId);
  const std::set<LogRef> claimed = co_await std::move(reading);
  if (!alive) co_return;
  setClaimed({claimed.begin(), claimed.end()});
}

// ---- following the active load

void ForwardingService::onActiveLoad(const std::optional<ForwarderLoad>& load) {
  if (!load) {
    if (_activeLoadId) stop();
    return;
  }
  // Only the id decides: the same load arriving with other fields does not cause its stems and
  // track to be read again.
  if (_activeLoadId == load->id) return;
  stop();
  // stop() has raised the number once already, and this gives the new load its own. From 4, stop
  // makes 5 and this makes 6, so work that still holds 4 no longer matches.
  const std::uint64_t generation = ++_generation;
  _activeLoadId = load->id;
  _load = *load;
  foundation::startDetached(follow(*load, generation), "forwarding: follow load", &_log);
}

// Null when no folder is known; the track is then kept without a journal.
std::shared_ptr<TrackJournal> ForwardingService::journalFor(const std::string& loadId) {
  if (!_journalFolder) return nullptr;
  const auto folder = _journalFolder();
  if (!folder) return nullptr;
  return std::make_shared<TrackJournal>(TrackJournal::fileFor(*folder, loadId), _clock, _timers);
}

LoadTrack::Save ForwardingService::trackStore() {
  // Holds the feature's address instead of this, so a detached save can go on after the load is
  // let go.
  quorvane_api::ForwardingFeature* forwarding = &_features.forwarding;
  return [forwarding](std::string loadId, TrackPoints points) -> QCoro::Task<> {
    std::vector<quorvane_api::GeoPoint> records;
    records.reserve(points.size());
    for (std::size_t i = 0; i < points.size(); ++i) records.push_back({points[i].latitude, points[i].longitude});
    auto saving = forwarding->saveLoadTrack(std::move(loadId), std::move(records));
    co_await std::move(saving);
  };
}

QCoro::Task<> ForwardingService::follow(ForwarderLoad load, std::uint64_t generation) {
  const auto alive = _lifetime.token();
  // The track is read while the load's stems are: the stored track and the
  // journal's points are in before the first position is taken.
  auto trackRead = foundation::Pending<void>::make();
  foundation::startDetached(mergeStoredTrack(load.id, generation, trackRead), "forwarding: track merge", &_log);

  // Nothing of an earlier load stays while this one's is read.
  _stems = std::make_shared<const std::vector<Stem>>();
  _assortments = Assortments();
  // The token is asked first: once the service is gone, _generation must not be read.
  auto current = [&] { return alive && _generation == generation; };
  // A failure in here ends the reading but not the following. What was set before it stays: with
  // the stems read and the groups failing, for instance, each product counts as its own
  // assortment, and the track and the watches are still set up below.
  try {
    auto loadingStems = loadObjectStems(_features.organization, load.harvestObjectId, load.harvestSubObjectId);
    auto lists = co_await std::move(loadingStems);
    if (!current()) co_return;
    auto stems = std::make_shared<std::vector<Stem>>();
    for (auto& list : lists) {
      for (auto& stem : list) stems->push_back(std::move(stem));
    }
    // Replaced as a whole and not changed in place, because the pile stops may still be using the
    // earlier list and updatePiles tells a change by comparing the pointers.
    _stems = std::move(stems);

    auto readingGroups = _features.assortmentGroups.getGroups(load.harvestObjectId);
    auto groups = co_await std::move(readingGroups);
    if (!current()) co_return;
    _assortments = Assortments(assortmentGroupsFrom(groups));

    auto refreshing = _features.forwarding.refreshClaimed(load.harvestObjectId);
    co_await std::move(refreshing);
    if (!current()) co_return;
    auto readingClaimed = _features.forwarding.claimedOnObject(load.harvestObjectId);
    const std::set<LogRef> claimed = co_await std::move(readingClaimed);
    if (!current()) co_return;
    setClaimed({claimed.begin(), claimed.end()});
  } catch (const std::exception& e) {
    if (!current()) co_return;
    _log.w("forwarding: could not prepare load " + load.id + ": " + e.what());
  }

  auto waitingForTrack = trackRead->wait();
  co_await std::move(waitingForTrack);
  if (!current()) co_return;

  // New for each load, so what an earlier load's positions built up for a pile does not count
  // towards this one.
  _detector = std::make_unique<PassedPileDetector>();
  recomputePiles();
  _loadLogsWatch = _features.forwarding.watchLoadLogs(load.id);
  auto takeLoadLogs = [this, generation] {
    // The number is compared first: stop() empties the watch pointer, which must not be followed
    // after that.
    if (_generation != generation || !_loadLogsWatch->value()) return;
    _loadLogs = *_loadLogsWatch->value();
    publish();
  };
  connect(_loadLogsWatch.get(), &quorvane_api::WatchStreamBase::changed, this, takeLoadLogs);
  takeLoadLogs();
  _dropsWatch = _features.forwarding.watchDrops(load.id);
  auto takeDrops = [this, generation] {
    if (_generation != generation || !_dropsWatch->value()) return;
    _drops = dropsFrom(*_dropsWatch->value());
    // A drop takes an assortment off board, and its piles must then no longer be offered for
    // claiming.
    recomputePiles();
    publish();
  };
  connect(_dropsWatch.get(), &quorvane_api::WatchStreamBase::changed, this, takeDrops);
  takeDrops();
  publish();
  auto onPositionChanged = [this, generation](const DevicePosition::Value& position) {
    foundation::startDetached(onPosition(position, generation), "forwarding: position", &_log);
  };
  _positionConnection = connect(&_position, &DevicePosition::changed, this, onPositionChanged);
  // The position known now is handed in as well, so a machine standing still is dealt with before
  // its next change. An empty position is ignored by onPosition.
  onPositionChanged(_position.current());
}

namespace {

using StoredTrack = std::shared_ptr<const std::optional<std::vector<shared_kernel::LatLng>>>;

// What the worker made of a load's journal.
struct JournalMerge {
  std::vector<shared_kernel::LatLng> unsaved;
  // The reason the journal's contents were refused; it travels back as a value and is logged by
  // the coroutine.
  std::optional<std::string> refused;
  std::size_t skippedLines = 0;
};

// The journal's points the stored track lacks (every one when the stored
// track could not be read: the load is then followed from them).
JournalMerge readJournal(const std::filesystem::path& file, const StoredTrack& stored) {
  JournalMerge merge;
  auto contents = TrackJournal::read(file);
  // One star reaches the optional, the second the points inside it.
  merge.unsaved = *stored ? contents.missingFrom(**stored) : std::move(contents.points);
  merge.refused = std::move(contents.refused);
  merge.skippedLines = contents.skippedLines;
  return merge;
}

}  // namespace

QCoro::Task<> ForwardingService::mergeStoredTrack(std::string loadId, std::uint64_t generation,
                                                  std::shared_ptr<foundation::Pending<void>> done) {
  const auto alive = _lifetime.token();
  std::optional<std::vector<shared_kernel::LatLng>> fromDatabase;
  try {
    auto reading = _features.forwarding.getLoadTrack(loadId);
    const auto points = co_await std::move(reading);
    // Created before the points go in, so a stored track without points differs from one that
    // could not be read, which leaves this empty.
    fromDatabase.emplace();
    fromDatabase->reserve(points.size());
    for (const auto& point : points) fromDatabase->push_back({point.latitude, point.longitude});
  } catch (const std::exception& e) {
    if (alive) _log.w("forwarding: no track for " + loadId + ": " + e.what());
  }
  // Shared and const because the worker compares against it while this coroutine keeps it for
  // mergeJournal.
  const StoredTrack stored =
      std::make_shared<const std::optional<std::vector<shared_kernel::LatLng>>>(std::move(fromDatabase));
  // The journal is read and compared with the stored track on a worker: it
  // may be long, and it is a file that another program may have put there.
  std::shared_ptr<TrackJournal> journal = alive ? journalFor(loadId) : nullptr;
  JournalMerge merge;
  if (journal) {
    auto work = [file = journal->file(), stored] { return readJournal(file, stored); };
    try {
      auto working = foundation::onWorker(std::move(work));
      merge = co_await std::move(working);
    } catch (const std::exception& e) {
      if (alive) _log.w("forwarding: track journal of " + loadId + " not read: " + e.what());
      // Left as it is for a later start, and not written this time.
      journal.reset();
    }
  }
  if (alive) {
    if (merge.refused) _log.w("forwarding: track journal of " + loadId + " not read: " + *merge.refused);
    if (merge.skippedLines > 0) {
      _log.w("forwarding: track journal of " + loadId + ": " + std::to_string(merge.skippedLines) +
             " lines that are not points passed over");
    }
    try {
      mergeJournal(loadId, generation, std::move(journal), *stored, merge.unsaved);
    } catch (const std::exception& e) {
      _log.w("forwarding: no track for " + loadId + ": " + e.what());
    }
  }
  // Failures above are caught and logged so that this is reached: follow waits for it before it
  // connects anything, and without it the load would get no positions.
  done->complete();
}

void ForwardingService::mergeJournal(const std::string& loadId, std::uint64_t generation,
                                     std::shared_ptr<TrackJournal> journal,
                                     const std::optional<std::vector<shared_kernel::LatLng>>& stored,
                                     const std::vector<shared_kernel::LatLng>& unsaved) {
  // The journal's points were taken before the program last ended; those
  // the stored track lacks are unsaved.
  const std::size_t storedCount = stored ? stored->size() : 0;
  auto track = std::make_unique<LoadTrack>(loadId, trackStore(), stored.value_or(std::vector<shared_kernel::LatLng>{}));
  track->addAll(unsaved);
  track->useJournal(std::move(journal), storedCount);
  if (_generation == generation) {
    _track = std::move(track);
    setTrackPoints(_track->points());
  } else {
    // The load stopped being followed during the read: its journal's
    // points are stored all the same.
    foundation::startDetached(track->save(), "forwarding: track save", &_log);
  }
}

// Lets go of what belongs to the load, and may be called when there is none. Claims, stems and
// groups stay, since they describe the object; follow replaces them for the next load. Track
// points, choice and progress go through their setters so that listeners learn of the end.
void ForwardingService::stop() {
  ++_generation;
  QObject::disconnect(_positionConnection);
  _loadLogsWatch.reset();
  _dropsWatch.reset();
  _activeLoadId.reset();
  _load.reset();
  if (_track) {
    foundation::startDetached(_track->save(), "forwarding: track save", &_log);
    _track.reset();
  }
  setTrackPoints(TrackPoints());
  _piles.clear();
  _pilePositions.clear();
  _pileStems.reset();
  _pileStops.reset();
  _stopPiles.clear();
  _loadLogs.clear();
  _drops.clear();
  chooseAssortment(std::nullopt);
  setProgress(std::nullopt);
}

// Builds the piles from nothing: the piles by key, their positions for the detector, and for each
// stop the keys found there, which updatePiles needs to redo a single stop. With nothing on board
// all of it stays empty, and onPosition then goes no further than the track.
void ForwardingService::recomputePiles() {
  _piles.clear();
  _pilePositions.clear();
  _pileStems.reset();
  _pileStops.reset();
  _stopPiles.clear();
  _pilesClaimedVersion = _claimedVersion;
  const auto onBoard = onBoardKeys();
  if (onBoard.empty()) return;
  _pileStems = _stems;
  _pileStops = std::make_unique<PileStops>(*_pileStems);
  _stopPiles.resize(_pileStops->size());
  _pilesByStop = true;
  // As PileEstimator::estimate gives them, stop by stop.
  std::vector<EstimatedPile> piles;
  for (std::size_t stop = 0; stop < _pileStops->size(); ++stop) {
    piles.clear();
    _pileStops->pilesAt(stop, _assortments, _claimed, piles);
    for (EstimatedPile& pile : piles) {
      // Piles of an assortment that was dropped, or that is not in this load, are left out.
      if (std::find(onBoard.begin(), onBoard.end(), pile.assortment.key) == onBoard.end()) continue;
      std::string key = pile.key();
      // A key met again means a later pile replaces the earlier one. Erasing a stop's keys could
      // then remove a pile of another stop, so the flag sends updatePiles to a full pass instead.
      if (_piles.contains(key)) _pilesByStop = false;
      _pilePositions.set(key, pile.position);
      _stopPiles[stop].push_back(key);
      // The key is moved away only here, after the two lines above have used it.
      _piles.insert_or_assign(std::move(key), std::move(pile));
    }
  }
}

// Redoes only the stops at which the changed logs lie. It must be called after setClaimed, because
// the comparison of versions decides whether there is anything to do.
void ForwardingService::updatePiles(const std::vector<LogRef>& changed) {
  if (_pilesClaimedVersion == _claimedVersion && _pileStems == _stems) return;
  // The changed logs explain the difference only when exactly one change lies between. Piles made
  // at version 7 with claims at 8 can be updated in part; with claims at 9 another change has come
  // in as well, and everything is redone.
  if (!_pileStops || !_pilesByStop || _pileStems != _stems || _pilesClaimedVersion + 1 != _claimedVersion) {
    recomputePiles();
    return;
  }
  _pilesClaimedVersion = _claimedVersion;
  // A set, so a stop shared by several of the changed logs is redone once.
  std::set<std::size_t> stops;
  for (const LogRef& ref : changed) {
    for (std::size_t stop : _pileStops->stopsOf(ref)) stops.insert(stop);
  }
  const auto onBoard = onBoardKeys();
  std::vector<EstimatedPile> piles;
  for (std::size_t stop : stops) {
    for (const std::string& key : _stopPiles[stop]) {
      _piles.erase(key);
      _pilePositions.erase(key);
    }
    _stopPiles[stop].clear();
    piles.clear();
    _pileStops->pilesAt(stop, _assortments, _claimed, piles);
    for (EstimatedPile& pile : piles) {
      if (std::find(onBoard.begin(), onBoard.end(), pile.assortment.key) == onBoard.end()) continue;
      std::string key = pile.key();
      // This stop's old keys are already erased, so the key belongs to another pile. The records
      // by stop no longer hold then, and the full pass also clears what this loop has half done.
      if (_piles.contains(key)) {
        recomputePiles();
        return;
      }
      _pilePositions.set(key, pile.position);
      _stopPiles[stop].push_back(key);
      _piles.emplace(std::move(key), std::move(pile));
    }
  }
}

void ForwardingService::publish() {
  if (!_load) return;
  LoadProgress progress{*_load, {}};
  for (const auto& key : _load->assortmentKeys) {
    LoadAssortmentProgress entry{key, 0, 0, std::nullopt};
    std::unordered_set<LogRef> logs;
    for (const auto& [ref, logKey] : _loadLogs) {
      // A log without an assortment key equals none of the load's keys, so it is in no entry's
      // count or volume.
      if (logKey == key) logs.insert(ref);
    }
    entry.logCount = static_cast<std::int64_t>(logs.size());
    entry.volumeM3 = volumeOf(logs, *_stems);
    if (auto drop = _drops.find(key); drop != _drops.end()) entry.landingId = drop->second.landingId;
    progress.assortments.push_back(std::move(entry));
  }
  setProgress(std::move(progress));
}

QCoro::Task<> ForwardingService::onPosition(DevicePosition::Value position, std::uint64_t generation) {
  if (!position || _generation != generation || !_load) co_return;
  const shared_kernel::LatLng point{position->latitude, position->longitude};
  // The track grows whether or not there are piles left to pass, so this comes before the check
  // for piles.
  if (_track && _track->add(point)) setTrackPoints(_track->points());
  if (_piles.empty()) co_return;

  // The detector exists by now, since follow creates it before it connects positions.
  const auto passed = _detector->add(point, position->timeStampInUtc.toUtc(), _pilePositions);
  if (passed.empty()) co_return;

  const auto onBoard = onBoardKeys();
  std::map<LogRef, std::optional<std::string>> claim;
  for (const auto& key : passed) {
    auto pile = _piles.find(key);
    if (pile == _piles.end()) continue;
    // merge does not overwrite: a log that two passed piles offer keeps the key it got from the
    // first.
    claim.merge(logsToClaim(pile->second, _assortments, _claimed, onBoard));
  }
  if (claim.empty()) co_return;

  // Copied because the load may be let go while the claim is awaited.
  const std::string loadId = _load->id;
  const auto alive = _lifetime.token();
  _log.i("forwarding: " + std::to_string(claim.size()) + " logs into load " + loadId);
  try {
    auto claiming = _features.forwarding.claimLogs(loadId, claim);
    co_await std::move(claiming);
  } catch (const std::exception& e) {
    if (!alive) co_return;
    _log.w("forwarding: could not claim " + std::to_string(claim.size()) + " logs into load " + loadId + ": " +
           e.what());
    // Offered again by a later sample, with the credit they have.
    if (_generation == generation) {
      for (const auto& key : passed) _detector->handBack(key);
    }
    co_return;
  }
  // The claim has gone through either way; the members are changed only while the same load is
  // followed.
  if (!alive || _generation != generation) co_return;
  for (const auto& entry : claim) _loadLogs.insert_or_assign(entry.first, entry.second);
  auto claimed = _claimed;
  for (const auto& entry : claim) claimed.insert(entry.first);
  // Comes before updatePiles, which finds the stops out of date by the version raised here.
  setClaimed(std::move(claimed));
  updatePiles(keysIn(claim));
  drainLater();
}

// ---- markings

QCoro::Task<MarkingLink> ForwardingService::linkForMarking(shared_kernel::Position position) {
  const auto alive = _lifetime.token();
  // The load followed now, even before its first progress.
  const std::optional<ForwarderLoad> active = _load;
  // Load, drops and choice are copied before the first await, so the marking is linked to how
  // things stood when it was made, even if the following changes meanwhile.
  const auto drops = _drops;
  const auto chosen = _chosen;
  try {
    std::optional<LoadState> last;
    // The last unloaded load is looked up only when none is active, and its drops are read with
    // it.
    if (!active) {
      auto readingLast = _features.forwarding.getLastUnloadedLoad();
      auto lastLoad = co_await std::move(readingLast);
      if (!alive) co_return MarkingLink{};
      if (lastLoad) {
        auto readingDrops = _features.forwarding.getDrops(lastLoad->id);
        auto lastDrops = co_await std::move(readingDrops);
        if (!alive) co_return MarkingLink{};
        last = LoadState{loadFrom(*lastLoad), dropsFrom(lastDrops)};
      }
    }
    if (!active && !last) co_return MarkingLink{};
    // One of the two is present after the check above, and its object decides which landings are
    // read.
    const std::int64_t objectId = active ? active->harvestObjectId : last->load.harvestObjectId;
    auto readingLandings = _features.forwarding.getLandings(objectId);
    const auto landingList = co_await std::move(readingLandings);
    if (!alive) co_return MarkingLink{};
    std::map<std::string, Landing> landings;
    for (const auto& landing : landingList) landings.emplace(landing.id, landingFrom(landing));
    std::optional<LoadState> activeState;
    if (active) activeState = LoadState{*active, drops};
    co_return linkMarking(activeState, chosen, landings, last, _clock.nowUtc(),
                          {position.latitude, position.longitude});
  } catch (const std::exception& e) {
    if (alive) _log.w(std::string("forwarding: could not link marking: ") + e.what());
  }
  // A failed read is logged and ends in the same empty link as having no load at all.
  co_return MarkingLink{};
}

void ForwardingService::showQuestion(std::optional<AssortmentQuestion> question) {
  // The old timer goes first, so the timeout of an earlier question cannot move the new one on.
  _questionTimer.reset();
  if (question != _question) {
    _question = std::move(question);
    emit questionChanged(_question);
  }
  if (!_question) return;
  _questionTimer = _timers.createTimer();
  _questionTimer->setSingleShot(true);
  connect(_questionTimer.get(), &foundation::Timer::timeout, this, [this] {
    // Running out of time counts as declining: the question moves to what next() gives, and with
    // nothing left it is taken down.
    std::optional<AssortmentQuestion> next = _question ? _question->next(_clock.nowLocal()) : std::nullopt;
    showQuestion(std::move(next));
  });
  // The constant is in microseconds and the timer wants milliseconds: 5000000 would become 5000.
  _questionTimer->start(std::chrono::milliseconds(AssortmentQuestion::kShowMicros / 1000));
}

void ForwardingService::askAssortment(std::vector<std::string> candidates, std::int64_t harvestObjectId,
                                      std::string markingId) {
  showQuestion(AssortmentQuestion::first(std::move(candidates), harvestObjectId, std::move(markingId),
                                         _clock.nowLocal()));
}

// True means that a question was open, not that the answer is stored: saving runs detached and a
// failure is only logged.
bool ForwardingService::answerAssortment() {
  if (!_question) return false;
  // Copied, because the next line clears the question while its key and marking are still needed.
  const AssortmentQuestion answered = *_question;
  showQuestion(std::nullopt);
  auto saving = [](quorvane_api::ControlMeasurementFeature& feature, std::string key, std::string marking,
                   foundation::Logger& log) -> QCoro::Task<> {
    try {
      auto setting = feature.setMarkingAssortment(std::move(key), shared_kernel::MarkingId{std::move(marking)});
      co_await std::move(setting);
    } catch (const std::exception& e) {
      log.w(std::string("forwarding: could not save the answer: ") + e.what());
    }
  };
  auto task = saving(_features.controlMeasurement, answered.assortmentKey(), answered.markingId, _log);
  foundation::startDetached(std::move(task), "forwarding: answer", &_log);
  return true;
}

bool ForwardingService::declineAssortment() {
  if (!_question) return false;
  showQuestion(_question->next(_clock.nowLocal()));
  return true;
}

QCoro::Task<std::map<std::string, ForwardingService::AssortmentLook>> ForwardingService::assortmentLooks(
    std::int64_t harvestObjectId) {
  // Bound to a local before the first await. Nothing else of this object is used after it, so no
  // lifetime check is needed.
  quorvane_api::AssortmentGroupsFeature& groupsFeature = _features.assortmentGroups;
  auto readingGroups = groupsFeature.getGroups(harvestObjectId);
  const auto groups = co_await std::move(readingGroups);
  auto readingProducts = groupsFeature.productsForObject(harvestObjectId);
  const auto products = co_await std::move(readingProducts);
  const std::vector<Assortment> list = Assortments(assortmentGroupsFrom(groups)).list(objectProductsFrom(products));
  const std::map<std::string, std::uint32_t> colours = assortmentColors(list);
  std::map<std::string, AssortmentLook> looks;
  // The lookup finds its key, since the colours were made from this same list.
  for (const auto& assortment : list) looks.emplace(assortment.key, AssortmentLook{assortment.name, colours.at(assortment.key)});
  co_return looks;
}

// ---- review

std::unique_ptr<LoadReview> ForwardingService::review(const std::vector<std::string>& keys) const {
  // Without a followed load there is nothing to review, and the caller gets null.
  if (!_activeLoadId) return nullptr;
  return LoadReview::of(_assortments, keysOf(_loadLogs), _claimed, keys, _stems);
}

// Releases first and then claims, bringing the members up to date after each, so a failed claim
// still leaves the releases in place. A failed release throws before anything here has changed.
// The review is read only before the first await, so it need not outlive that.
QCoro::Task<> ForwardingService::applyReview(const LoadReview& review) {
  if (!_load || _load->id != _activeLoadId) co_return;
  const ForwarderLoad load = *_load;
  const std::uint64_t generation = _generation;
  // Logs released before (by an earlier apply whose claims failed) are not
  // released again.
  std::set<LogRef> release;
  for (const auto& ref : review.toRelease()) {
    if (_loadLogs.contains(ref)) release.insert(ref);
  }
  std::map<LogRef, std::optional<std::string>> claim;
  for (const auto& [ref, key] : review.toClaim()) {
    // Logs that were claimed since the review was made are left out.
    if (!_claimed.contains(ref)) claim.emplace(ref, key);
  }
  if (release.empty() && claim.empty()) co_return;
  _log.i("forwarding: review of load " + load.id + " takes out " + std::to_string(release.size()) +
         " logs and puts in " + std::to_string(claim.size()));
  const auto alive = _lifetime.token();
  if (!release.empty()) {
    auto releasing = _features.forwarding.releaseLogs(backendLoad(load), release);
    co_await std::move(releasing);
  }
  if (!alive) co_return;
  auto current = [&] { return alive && _generation == generation; };
  if (current() && !release.empty()) {
    // What is stored now: the releases are, whatever the claims do.
    for (const auto& ref : release) _loadLogs.erase(ref);
    auto claimed = _claimed;
    for (const auto& ref : release) claimed.erase(ref);
    setClaimed(std::move(claimed));
    updatePiles({release.begin(), release.end()});
    publish();
  }
  // Kept for later because co_await is not allowed inside a catch handler, and the claims are to
  // be read again before the caller hears of the failure.
  std::exception_ptr failure;
  try {
    if (!claim.empty()) {
      auto claiming = _features.forwarding.claimLogs(load.id, claim);
      co_await std::move(claiming);
    }
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    if (current()) {
      // Follow what the store holds.
      auto reading = _features.forwarding.claimedOnObject(load.harvestObjectId);
      std::set<LogRef> stored;
      try {
        stored = co_await std::move(reading);
        if (current()) {
          setClaimed({stored.begin(), stored.end()});
          recomputePiles();
          publish();
        }
      } catch (const std::exception& e) {
        if (alive) _log.w(std::string("forwarding: could not read the claims again: ") + e.what());
      }
    }
    // Thrown whether or not reading the claims again worked; that second failure is only logged,
    // so the caller gets the first one.
    std::rethrow_exception(failure);
  }
  if (!current()) co_return;
  // The same order as in onPosition: the load's logs, the claims, then the piles that depend on
  // their version.
  for (const auto& entry : claim) _loadLogs.insert_or_assign(entry.first, entry.second);
  auto claimed = _claimed;
  for (const auto& entry : claim) claimed.insert(entry.first);
  setClaimed(std::move(claimed));
  updatePiles(keysIn(claim));
  publish();
  drainLater();
}

}  // namespace services
