/*
 * Runs the data side of one object's map card: start() opens watches on the sources and launches
 * detached coroutines, whose results are stored in members and announced by signals. loadStems()
 * publishes the stems, starts a pile estimate on a worker, feeds the finder and the distribution,
 * then follows position and forwarding. Group and claim changes lead back to recomputePiles(),
 * where a generation counter lets the newest estimate win. The loading coroutines test a lifetime
 * token after each wait and the watch callbacks test isShown(), so dispose() silences both at
 * once. pileOf() links the finder's logs to piles, which the mark and distance queries build on.
 */
#include "ui/workspace/card/map_card_controller.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <iterator>
#include <utility>

#include "foundation/worker.h"
#include "services/forwarding/unique_log_calculator.h"
#include "services/gps/device_position.h"
#include "shared_kernel/geo_distance.h"

namespace ui::workspace {

using services::LayerType;

// ------------------------------------------------------------ controller

MapCardController::MapCardController(MapCardSources& sources, std::int64_t harvestObjectId,
                                     std::optional<std::int64_t> harvestSubObjectId, foundation::Logger& log,
                                     QObject* parent)
    : QObject(parent),
      _sources(sources),
      _harvestObjectId(harvestObjectId),
      _harvestSubObjectId(harvestSubObjectId),
      _log(log),
      _forwarding(std::make_unique<forwarding::MapForwardingState>()),
      _finder(std::make_unique<services::UniqueLogsBloc>()),
      _distribution(std::make_unique<services::UniqueLogDistributionBloc>(log)),
      _layerSwitches(std::make_unique<LayerFilterBloc>()) {
  // Redrawn for a draft or review opened or closed while the card shows.
  connect(_forwarding.get(), &forwarding::MapForwardingState::draftChanged, this, [this] {
    // dispose() ends the lifetime before it releases the forwarding state, so a draft let go there
    // fails this test and sends no signal from a card that is going.
    if (!isShown()) return;
    emit landingDraftChanged();
    emit changed();
  });
  connect(_forwarding.get(), &forwarding::MapForwardingState::reviewChanged, this, [this] {
    if (!isShown()) return;
    emit reviewChanged();
    emit changed();
  });
}

// dispose() returns at once if it already ran. Called here, it still finds every member alive,
// which closing the handles and blocs needs.
MapCardController::~MapCardController() { dispose(); }

namespace {

// Whether a failure with `code` means the local database is not there to
// read: closed (the program ends, the database is replaced) or not opened
// at the start (damaged, or not set aside).
bool databaseAway(std::string_view code) {
  // Codes are compared whole: a coded failure with any other code counts as a real one, and
  // endingQuietly() rethrows it while the card lives.
  return code == "db.closed" || code == "db.damaged" || code == "db.not_set_aside" ||
         code == "db.cannot_set_aside" || code == "db.cannot_open";
}

// `task`, whose failure once the card stopped (`alive` ended), or because
// the local database is not there to read, is the card's own to tell: it
// is logged as such, never handed on as an uncaught failure.
QCoro::Task<> endingQuietly(QCoro::Task<> task, std::string what, foundation::Logger& log,
                            foundation::Lifetime::Token alive) {
  // The token is a by-value parameter kept in the coroutine's own frame, so it can still be asked
  // after the controller is gone.
  try {
    co_await std::move(task);
  } catch (const foundation::CodedError& e) {
    // For a live card "db.closed" is only logged, while a code outside databaseAway() goes on to
    // the detached runner. Once the card stopped, the code no longer matters.
    if (alive && !databaseAway(e.code())) throw;
    log.w(what + ": ended without the local database: " + e.what());
  } catch (const std::exception& e) {
    // A failure without a code gives nothing to recognise an absent database by, so only a stopped
    // card quiets it.
    if (alive) throw;
    log.w(what + ": ended after the card stopped: " + e.what());
  }
}

}  // namespace

void MapCardController::startDetached(QCoro::Task<> task, const char* what) {
  std::string named = std::string("map card: ") + what;
  foundation::startDetached(endingQuietly(std::move(task), named, _log, _lifetime.token()), named, &_log);
}

void MapCardController::start() {
  // A controller runs once: dispose() ends the lifetime for good, so a start() after it does
  // nothing, like a second start().
  if (_started || _disposed) return;
  _started = true;
  // Nothing is read once the local database closes (the program ends, the
  // database is replaced): the card stops first.
  _databaseClosing = _sources.followDatabaseClosing([this] { dispose(); });
  // Covers a closing callback that ran during the registration itself. Going on would open handles
  // that dispose(), already done, would not release.
  if (_disposed) return;
  // 1. The orthophoto source: every new value redraws.
  _orthophoto = _sources.listenOrthophoto([this] {
    if (isShown()) emit changed();
  });
  // Asked for after the listener is in place, so that a value it brings is noticed.
  _sources.refreshOrthophoto();
  // 2. The stored log-card mode, unless the user chose one already.
  if (const auto stored = _sources.storedLogCards(); stored && !_logCardsChosen) {
    // Set directly, not through chooseLogCards(): a restored mode must not count as the user's
    // choice, nor be written back.
    _logCards = *stored;
    emit changed();
  }
  // 4. Every new switch state is stored (the defaults are not); restored
  // switches count as new states.
  _layerSave = connect(_layerSwitches.get(), &LayerFilterBloc::changed, this,
                       [this](const LayerFilterState& state) {
                         // Each change stores the full set of switches. dispose() cuts this
                         // connection before it closes the switches, so nothing sent while closing
                         // is saved.
                         _sources.storeLayerSwitches(state.switches);
                         emit changed();
                       });
  // 3. The stored switches; a layer the user switched keeps the user's value.
  for (const auto& [layer, on] : _sources.storedLayerSwitches()) _layerSwitches->add({layer, on, true});
  // 5. The markings.
  _markingsWatch = _sources.watchMarkings(_harvestObjectId, _harvestSubObjectId,
                                          [this](const shared_kernel::SharedMarkings& m) { onMarkings(m); });
  // 6. The groups and the products, which name the assortments: read from
  // the local database before the stems, so that the names do not wait
  // for the stems (of this card and of every other card reading at the
  // same time).
  watchGroups();
  startDetached(loadProducts(), "product reading");
  // 7. The stems.
  startDetached(loadStems(), "stem loading");
}

QCoro::Task<> MapCardController::loadProducts() {
  // Taken before the wait: afterwards the controller may be gone, and a local token can be asked
  // without touching a member.
  const auto alive = _lifetime.token();
  std::vector<services::ObjectProduct> products;
  try {
    auto reading = _sources.productsForObject(_harvestObjectId);
    products = co_await std::move(reading);
  } catch (const std::exception& e) {
    if (!alive) co_return;
    // The method then goes on with an empty list and still sets `_productsRead`, so that
    // assortmentsKnown() does not stay false for good after a failed read.
    _log.w(std::string("map card: the object's products could not be read: ") + e.what());
  }
  if (!alive) co_return;
  _products = std::move(products);
  _productsRead = true;
  emit changed();
}

// The counts are compared before `_markings` is replaced: going from 3 to 4 markings releases the
// held log, while 4 to 4 or 4 to 3 leaves it held. A null list is ignored, which keeps `_markings`
// safe to dereference.
void MapCardController::onMarkings(shared_kernel::SharedMarkings markings) {
  if (!isShown() || !_markingsOpen || !markings) return;
  // A new marking lets go of the held log.
  if (markings->size() > _markings->size()) _finder->add(services::UniqueLogsReleaseEvent{});
  _markings = std::move(markings);
  // Sent after the swap, so the reference handed out points into the list that `_markings` now
  // keeps alive.
  emit markingsChanged(*_markings);
}

bool MapCardController::hasStemCoordinates() const {
  return std::any_of(_allStems->begin(), _allStems->end(),
                     [](const services::Stem& stem) { return !stem.coordinates.empty(); });
}

// Works in stages: the stems are published first so that the map can be drawn, then the tolerances
// are read, then the finder and the distribution get the list, and last the followers open. A
// failure part way skips the stages after it.
QCoro::Task<> MapCardController::loadStems() {
  const auto alive = _lifetime.token();
  try {
    auto loading = _sources.loadObjectStems(_harvestObjectId, _harvestSubObjectId);
    auto stems = co_await std::move(loading);
    if (!alive) co_return;
    // The machines' stems are moved into one list, never copied: the
    // machines' runs are spans of it (its room is reserved first, so they
    // stay where they are).
    auto all = std::make_shared<std::vector<services::Stem>>();
    std::size_t count = 0;
    for (const auto& machine : stems) count += machine.size();
    all->reserve(count);
    _stemsPerMachine.clear();
    for (auto& machine : stems) {
      // The run starts where the list ends now: machines with 3 and 2 stems give 0 and 3, so their
      // spans cover indexes 0 to 2 and 3 to 4.
      const std::size_t begin = all->size();
      std::move(machine.begin(), machine.end(), std::back_inserter(*all));
      // The elements were moved out, not the vector itself, so machine.size() still gives the
      // length of the run.
      _stemsPerMachine.emplace_back(all->data() + begin, machine.size());
    }
    // Hands over the pointer, not the vector, so the addresses inside the spans stay valid.
    _allStems = std::move(all);
    _phase = MapCardPhase::loaded;
    emit stemsLoaded();
    emit changed();
    // The estimate needs neither organization nor tolerances, so it starts before those reads.
    recomputePiles();

    auto readingOrganization = _sources.organizationIdFor(_harvestObjectId);
    const auto organization = co_await std::move(readingOrganization);
    if (!alive) co_return;

    // The largest tolerance over all rows wins. Rows with diameters (5, 4, 6) and (3, 8, 2) have
    // widest values 6 and 8, giving 8; lengths 10 and 7 give 10. Without an organization or rows
    // both stay empty, which is kept apart from zero.
    std::optional<std::int64_t> diameter;
    std::optional<std::int64_t> length;
    if (organization) {
      auto readingCriteria = _sources.criteria(*organization);
      const auto rows = co_await std::move(readingCriteria);
      if (!alive) co_return;
      for (const auto& row : rows) {
        const auto widest =
            std::max({row.topDiameterTolerance, row.midDiameterTolerance, row.buttDiameterTolerance});
        diameter = diameter ? std::max(*diameter, widest) : widest;
        length = length ? std::max(*length, row.lengthTolerance) : row.lengthTolerance;
      }
    }
    _diameterTolerance = diameter;
    _lengthTolerance = length;

    // One list of the object's stems for the card, the finder and the
    // distribution: tens of thousands of stems are not copied on this thread.
    _finder->add(services::UniqueLogsLoadedEvent{{}, diameter, length, _allStems});
    _distribution->add(services::UniqueLogDistributionLoadedEvent{{}, _allStems});

    // Tested again before the followers open: dispose() releases handles once, so one opened after
    // it would stay open until the controller is destroyed.
    if (!isShown()) co_return;
    if (!_allStems->empty()) followPosition();
    _organizationId = organization;
    // Detached, so that the end of loading does not wait for the sync.
    if (_organizationId) startDetached(_sources.syncGroups(_harvestObjectId, *_organizationId), "group sync");
    followForwarding();
    // Set after followForwarding(), which tells the finder itself; from here on the group watch
    // tells it too.
    _loadingDone = true;
    emit loadingFinished();
    emit changed();
  } catch (const std::exception& e) {
    if (!alive) co_return;
    _log.w(std::string("map card: the object's stems could not be read: ") + e.what());
    _loadingDone = true;
    emit loadingFinished();
    // A failure after the stems were published, for example while reading the criteria, leaves the
    // phase at loaded, so the map stays up instead of giving way to the failure text.
    if (_phase == MapCardPhase::loading) {
      _phase = MapCardPhase::failed;
      emit changed();
    }
  }
}

void MapCardController::recomputePiles() {
  // Raised even when there are no stems to estimate, so that an estimate still running is dropped
  // when it lands.
  const std::uint64_t generation = ++_pileGeneration;
  if (_allStems->empty()) {
    if (_piles.empty()) return;
    _piles.clear();
    // The index holds pointers into `_piles`, so it must be rebuilt before it is used again.
    _pileOfStemStale = true;
    _pileStems.reset();
    emit pilesChanged();
    emit changed();
    return;
  }
  // The groups and claims are copied here, on the controller's thread, so the worker reads no
  // member that could change under it.
  startDetached(estimatePiles(generation, _allStems, assortmentsBuilder(), _sources.claimed()), "pile estimate");
}

QCoro::Task<> MapCardController::estimatePiles(std::uint64_t generation,
                                               std::shared_ptr<const std::vector<services::Stem>> stems,
                                               services::Assortments assortments,
                                               std::unordered_set<shared_kernel::LogRef> claimed) {
  const auto alive = _lifetime.token();
  // Plain data only: the stems are shared and never changed, the rest copied.
  auto estimating = foundation::onWorker(
      [stems, assortments = std::move(assortments), claimed = std::move(claimed)] {
        // The piles returned point at stems inside `*stems`; the captured shared pointer keeps
        // that list alive while the worker runs.
        return services::PileEstimator::estimate(*stems, assortments, claimed);
      });
  auto piles = co_await std::move(estimating);
  // Comes before the generation test, which reads a member and so needs a living controller.
  if (!alive) co_return;
  // If estimate 4 is running when a group change starts 5, the result of 4 finds the counter at 5
  // and is dropped, whichever of the two finishes first.
  if (generation != _pileGeneration) {
    emit pileEstimateDropped();
    co_return;
  }
  // The piles hold raw stem pointers, so the list they were made from is kept beside them,
  // whatever `_allStems` holds by then.
  _pileStems = std::move(stems);
  _piles = std::move(piles);
  _pileOfStemStale = true;
  emit pilesChanged();
  emit changed();
}

std::set<std::string> MapCardController::loadKeys() const {
  const auto progress = _sources.progress();
  // A load under way for another object gives no keys, just as no load does.
  if (!progress || progress->load.harvestObjectId != _harvestObjectId) return {};
  return {progress->load.assortmentKeys.begin(), progress->load.assortmentKeys.end()};
}

// Sends the full current state rather than a difference, so the callbacks that lead here may come
// in any order or repeat.
void MapCardController::tellFinderOfForwarding() {
  const auto hauled = _sources.hauled();
  _finder->add(services::UniqueLogsForwardingChangedEvent{assortmentsBuilder(), loadKeys(),
                                                          std::set<shared_kernel::LogRef>(hauled.begin(), hauled.end())});
}

// The last position the move gate let through, which can lag behind the device's latest one.
std::optional<shared_kernel::LatLng> MapCardController::lastForwardedPosition() const {
  const auto& last = _finderMoves.last();
  if (!last) return std::nullopt;
  return shared_kernel::LatLng{last->latitude, last->longitude};
}

void MapCardController::followPosition() {
  // The old follower goes before the gate is cleared, so it cannot feed the fresh gate.
  _position.reset();
  _finderMoves.reset();
  _position = _sources.followPosition(
      [this](const std::optional<shared_kernel::Position>& position) { onPosition(position); });
}

void MapCardController::onPosition(const std::optional<shared_kernel::Position>& position) {
  if (!position || !isShown()) return;
  // Stands before the gate, so that positions skipped during a pause are not taken as ones the
  // finder was told.
  if (_finder->current().positionTrackingPaused) return;
  // A distance that is not a number passes.
  if (!_finderMoves.take(position)) return;
  _finder->add(services::UniqueLogsAddPositionEvent{*position});
}

// Opened before the stems are read. Groups that arrive early are harmless, since recomputePiles()
// accepts an empty stem list and `_loadingDone` holds back the finder.
void MapCardController::watchGroups() {
  _groupsWatch.reset();
  _groupsWatch =
      _sources.watchGroups(_harvestObjectId, [this](const std::vector<services::AssortmentGroup>& groups) {
        if (!isShown()) return;
        // Stored before anything else, because recomputePiles() and assortments() below build on
        // `_groups`.
        _groups = groups;
        _groupsRead = true;
        recomputePiles();
        // The finder hears of the forwarding once it has the stems.
        if (_loadingDone) tellFinderOfForwarding();
        std::set<std::string> known;
        for (const auto& a : assortments()) known.insert(a.key);
        // Chosen {A, B} with known {B, C} leaves {B}. If no chosen key is left, the empty set
        // means no filter, and visiblePiles() gives all piles again.
        std::erase_if(_chosenKeys, [&known](const std::string& key) { return !known.contains(key); });
        emit changed();
      });
}

void MapCardController::followForwarding() {
  // Claimed logs are an input of the pile estimate, so a change here recomputes the piles. Load
  // progress is not, so its listener below only tells the finder.
  _claimed = _sources.listenClaimed([this] {
    if (!isShown()) return;
    recomputePiles();
    tellFinderOfForwarding();
  });
  _progress = _sources.listenProgress([this] {
    if (!isShown()) return;
    tellFinderOfForwarding();
    emit progressChanged();
  });
  // Gives the finder its starting state without waiting for a first change.
  tellFinderOfForwarding();
  // Follows the registration of the claimed listener, so that the refreshed claims reach the piles
  // and the finder.
  startDetached(_sources.refreshClaimed(_harvestObjectId), "claimed refresh");

  _tracksWatch.reset();
  _tracksWatch = _sources.watchLoadTracks(_harvestObjectId, [this](const MapCardTracks& tracks) {
    if (!isShown()) return;
    _loadTracks = tracks;
    emit loadTracksChanged();
    emit changed();
  });
  _landingsWatch.reset();
  _landingsWatch =
      _sources.watchLandings(_harvestObjectId, [this](const std::vector<services::Landing>& landings) {
        if (!isShown()) return;
        _landings = landings;
        emit landingsChanged();
        emit changed();
        // The landings are announced without their contents, which need a read of their own; a
        // second landingsChanged follows when that read ends.
        startDetached(loadLandingContents(), "landing contents");
      });
  if (_organizationId) startDetached(_sources.syncLandings(_harvestObjectId, *_organizationId), "landing sync");
}

QCoro::Task<> MapCardController::loadLandingContents() {
  const auto alive = _lifetime.token();
  // A copy of the pointer, so the counter outlives the controller if the read ends later.
  const std::shared_ptr<int> reads = _landingReads;
  ++*reads;
  struct Done {
    std::shared_ptr<int> reads;
    // Runs however the coroutine ends, by early return or at its end, so the count cannot stick.
    // It runs after the last signal, so listeners of that landingsChanged still see this read
    // counted.
    ~Done() { --*reads; }
  } done{reads};
  try {
    auto reading = _sources.landingSummary(_harvestObjectId);
    auto summaries = co_await std::move(reading);
    if (!alive) co_return;
    std::map<std::string, services::LandingSummary> contents;
    // A later summary with the same landing id replaces the earlier one.
    for (auto& summary : summaries) contents[summary.landingId] = std::move(summary);
    _landingContents = std::move(contents);
    _landingContentsFailed = false;
  } catch (const std::exception&) {
    if (!alive) co_return;
    // The contents of the last good read are kept; the flag alone tells that they may be out of
    // date.
    _landingContentsFailed = true;
  }
  emit landingsChanged();
}

void MapCardController::dispose() {
  if (_disposed) return;
  // Set before anything is released, so that a call coming back here during the steps below
  // returns at once.
  _disposed = true;
  // Steps that finish from now on change nothing.
  _lifetime.end();
  // The database-closing handle is not reset with the others: dispose() may be running inside its
  // callback. It goes with the controller.
  _orthophoto.reset();
  _position.reset();
  _markingsWatch.reset();
  _groupsWatch.reset();
  _landingsWatch.reset();
  _tracksWatch.reset();
  disconnect(_layerSave);
  // The draft, then the review; a pending review answers no.
  _forwarding->release();
  _claimed.reset();
  _progress.reset();
  _markingsOpen = false;
  _distribution->close();
  _layerSwitches->close();
}

// ------------------------------------------------------------ derived values

std::vector<services::Assortment> MapCardController::assortments() const {
  return assortmentsBuilder().list(_products);
}

std::vector<services::EstimatedPile> MapCardController::visiblePiles() const {
  // An empty choice means no filter, not no piles. The result holds copies, whereas pileOf()
  // points into `_piles`, so the two are matched by key and not by address.
  if (_chosenKeys.empty()) return _piles;
  std::vector<services::EstimatedPile> out;
  for (const auto& pile : _piles) {
    if (_chosenKeys.contains(pile.assortment.key)) out.push_back(pile);
  }
  return out;
}

namespace {

std::string stemInAssortment(const std::string& assortment, std::int64_t machineId, std::int64_t objectKey,
                             std::int64_t stemNumber) {
  // The separators keep neighbouring numbers apart: machine 1 with object 23 gives "|1|23|",
  // machine 12 with object 3 gives "|12|3|".
  return assortment + '|' + std::to_string(machineId) + '|' + std::to_string(objectKey) + '|' +
         std::to_string(stemNumber);
}

}  // namespace

// The pointer is good until the piles next change, so callers must not keep it. Null means that no
// pile holds the log's stem under the log's assortment.
const services::EstimatedPile* MapCardController::pileOf(const services::UniqueLog& log) const {
  // The same answer as PileEstimator::pileOf, from an index of the piles.
  if (_pileOfStemStale) {
    _pileOfStem.clear();
    for (const auto& pile : _piles) {
      for (const services::Stem* stem : pile.stems) {
        // try_emplace keeps the first pile when several hold the same stem for one assortment.
        _pileOfStem.try_emplace(
            stemInAssortment(pile.assortment.key, stem->stem.machineId, stem->stem.objectKey, stem->stem.stemNumber),
            &pile);
      }
    }
    _pileOfStemStale = false;
  }
  const auto& stem = log.log.id.stemId;
  const std::int64_t machineId = stem.objectDefinitionId.machineId.id;
  // The key must be built from the same four parts as in the index: the assortment that the groups
  // give for this machine and product, then machine, object and stem number.
  const auto found = _pileOfStem.find(stemInAssortment(assortmentsBuilder().keyOf(machineId, log.log.productKey),
                                                       machineId, stem.objectDefinitionId.objectKey, stem.stemNumber));
  return found == _pileOfStem.end() ? nullptr : found->second;
}

std::optional<std::int64_t> MapCardController::metresToPile(const services::UniqueLog& log) const {
  return metresToPile(log, _finder->current().currentLocation);
}

std::optional<std::int64_t> MapCardController::metresToPile(const services::UniqueLog& log,
                                                            const std::optional<shared_kernel::LatLng>& location) const {
  const auto* pile = pileOf(log);
  if (!pile || !location) return std::nullopt;
  // Rounded to the nearest whole metre: 12.4 gives 12 and 12.5 gives 13.
  return std::llround(shared_kernel::flatDistance(*location, pile->position));
}

std::uint32_t MapCardController::findabilityColor(double eyeMargin) {
  // The lower bounds differ: exactly 2 takes the first colour, 1.5 the second, and exactly 1 falls
  // to the last. A value that is not a number fails both tests and takes the last too.
  if (eyeMargin >= 2) return 0xFF29BC2E;
  if (eyeMargin > 1) return 0xFFFFC107;
  return 0xFF8A8A8A;
}

PileMarks MapCardController::pileMarks(const std::vector<services::UniqueLog>& logs) const {
  PileMarks marks;
  // A log without a pile still uses up its number, so marks match places in the list. If logs 1
  // and 3 share pile P, log 2 is in Q and log 4 has none, the marks are P: 1 and Q: 2.
  for (std::size_t place = 0; place < logs.size() && place < 4; ++place) {
    const auto* pile = pileOf(logs[place]);
    if (!pile) continue;
    marks.try_emplace(pile->key(), PileMark{static_cast<int>(place) + 1,
                                            QColor::fromRgba(findabilityColor(logs[place].eyeMargin))});
  }
  return marks;
}

int MapCardController::logCardCount(services::LogCards mode) {
  switch (mode) {
    case services::LogCards::off:
      return 0;
    case services::LogCards::twoAtPiles:
      return 2;
    case services::LogCards::fourAtPiles:
    case services::LogCards::fourAtBottom:
      return 4;
  }
  // Reached only by a value outside the enumerators, for which no cards are shown.
  return 0;
}

namespace {
std::vector<services::UniqueLog> firstOf(const std::vector<services::UniqueLog>& logs, int count) {
  // Capped at the list's length, so asking for 4 of 3 logs gives 3 and the end iterator stays in
  // range.
  return {logs.begin(), logs.begin() + std::min<std::ptrdiff_t>(count, static_cast<std::ptrdiff_t>(logs.size()))};
}
}  // namespace

std::vector<services::UniqueLog> MapCardController::cardsAtPiles() const {
  const auto& state = _finder->current();
  const bool atPiles = _logCards == services::LogCards::twoAtPiles || _logCards == services::LogCards::fourAtPiles;
  // Cards at piles need a known location, unlike those of cardsInRow().
  if (!_layerSwitches->isOn(LayerType::uniqueLogs) || !atPiles || !state.currentLocation) return {};
  return firstOf(state.uniqueLogs, logCardCount(_logCards));
}

std::vector<services::UniqueLog> MapCardController::cardsInRow() const {
  if (!_layerSwitches->isOn(LayerType::uniqueLogs) || _logCards != services::LogCards::fourAtBottom) return {};
  return firstOf(_finder->current().uniqueLogs, logCardCount(_logCards));
}

std::vector<bool> MapCardController::uniqueStemFlags(const std::vector<services::UniqueLog>& all) const {
  const auto logs = firstOf(all, 4);
  // One flag per log looked at, so between none and four, whatever the length of `all`.
  std::vector<bool> flags(logs.size(), false);
  if (!_layerSwitches->isOn(LayerType::estimatedPiles)) return flags;
  const auto marks = pileMarks(logs);
  std::set<std::string> visible;
  for (const auto& pile : visiblePiles()) visible.insert(pile.key());
  for (std::size_t i = 0; i < logs.size(); ++i) {
    const auto* pile = pileOf(logs[i]);
    if (!pile || !visible.contains(pile->key())) continue;
    const auto mark = marks.find(pile->key());
    // A pile shared by logs 1 and 3 carries number 1, so the first flag is true and the third
    // false: a pile is claimed by one log.
    flags[i] = mark != marks.end() && mark->second.number == static_cast<int>(i) + 1;
  }
  return flags;
}

shared_kernel::LatLng MapCardController::placeOf(const services::UniqueLog& log) const {
  const auto* pile = pileOf(log);
  return pile ? pile->position : log.position;
}

std::optional<shared_kernel::LatLng> MapCardController::tapCard(const services::UniqueLog& log) {
  const auto& held = _finder->current().held;
  // Worked out before the event is added, because `held` refers to the finder's own state, which
  // that event changes.
  const bool wasHeld = held && held->log.id == log.log.id;
  _finder->add(services::UniqueLogsHoldEvent{log});
  if (wasHeld) return std::nullopt;
  return placeOf(log);
}

// ------------------------------------------------------------ user actions

void MapCardController::chooseLogCards(services::LogCards mode) {
  _logCardsChosen = true;
  _logCards = mode;
  emit changed();
  _sources.storeLogCards(mode);
}

void MapCardController::chooseAssortments(std::set<std::string> keys) {
  _chosenKeys = std::move(keys);
  // An empty choice leaves the layer as it is. The last field of the event is false here and true
  // for the switches that start() restores.
  if (!_chosenKeys.empty() && !_layerSwitches->isOn(LayerType::estimatedPiles)) {
    _layerSwitches->add({LayerType::estimatedPiles, true, false});
  }
  emit changed();
}

void MapCardController::selectDistributionLocation(std::optional<shared_kernel::LatLng> location) {
  // No location clears the selection.
  _selectedLocation = location;
  emit changed();
}

QCoro::Task<> MapCardController::saveGroups(std::vector<services::AssortmentGroup> groups) {
  // Without an organization the task ends normally, so the caller sees no failure although nothing
  // was saved.
  if (!_organizationId) co_return;
  auto saving = _sources.saveGroups(std::move(groups), _harvestObjectId, *_organizationId);
  // `_groups` is left alone, as only the watch in watchGroups() sets it. No member is used after
  // this wait, so no lifetime token is needed.
  co_await std::move(saving);
}

void MapCardController::setCurrentLocation(const shared_kernel::LatLng& point, const shared_kernel::DateTime& now) {
  shared_kernel::Position position;
  position.latitude = point.latitude;
  position.longitude = point.longitude;
  position.timeStampInUtc = now;
  // Given to the sources, not to the finder, which hears of positions through onPosition() with
  // its pause and distance tests.
  _sources.setPosition(position);
}

}  // namespace ui::workspace
