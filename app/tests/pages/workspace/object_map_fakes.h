/*
 * Lets a test run a map card without a database, a service or a positioning device: the test fills
 * plain fields, starts the card, then calls the stored listeners itself to play a change. Reads
 * copy the fields when they complete, so a value changed while a read waits at the stem gate is
 * the one returned. Released handles, syncs and refreshes write to one shared log, which makes
 * their order checkable. Closing the database is a path of its own: it sets a flag and tells the
 * card, and from then on the guarded reads are noted and fail.
 */
#pragma once

// Fake sources for the object map card: each follow keeps its listener for
// the test to call and writes to a call log when its handle goes; reads
// give what the test set (or throw).

#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <QAction>
#include <QObject>
#include <QPointer>
#include <qcoro/qcorosignal.h>

#include "../../services/forwarding/stem_builder.h"
#include "foundation/error.h"
#include "ui/workspace/card/map_card_sources.h"

namespace object_map_test {

using CallLog = std::vector<std::string>;

// Writes "<name> off" to the log when it goes.
class LoggedHandle : public QObject {
 public:
  // Keeps a reference to the log, not a copy, so the log must outlive the handle. The handle does
  // nothing but log: the listener it stands for stays stored until the next follow replaces it.
  LoggedHandle(CallLog& log, std::string name) : _log(log), _name(std::move(name)) {}
  ~LoggedHandle() override { _log.push_back(_name + " off"); }

 private:
  CallLog& _log;
  std::string _name;
};

// A stem with one coordinate row at its receiver-position-0 point.
inline services::HarvestedStem placedStem(std::int64_t number, double east,
                                                        std::vector<forwarding_test::LogShape> logs,
                                                        std::int64_t minute = 0, double north = 0) {
  // Machine 3 and object key 12 are passed here and repeated in the row below; the two must agree
  // for the row to belong to the stem.
  auto stem = forwarding_test::stemAt(number, east, std::move(logs), minute, 3, 12, north);
  services::StemPoint row;
  row.machineId = 3;
  row.objectKey = 12;
  row.stemNumber = number;
  row.latitude = stem.position0.latitude;
  row.longitude = stem.position0.longitude;
  stem.coordinates.push_back(row);
  return stem;
}

class FakeSources : public ui::workspace::MapCardSources {
 public:
  // Shared by all logging handles and by the calls that record themselves, in the order they
  // happen. Tests may add their own entries and clear it before the part they compare.
  CallLog calls;

  // ---- what reads give
  ui::workspace::MapCardStems stems;
  std::optional<std::string> stemFailure;
  // While set, stem reads wait until the test triggers it.
  QPointer<QAction> stemGate;
  std::vector<services::ObjectProduct> products;
  std::optional<std::int64_t> organization;
  std::vector<services::LogMatchTolerance> criteriaRows;
  // Written by the card and read back by the next one, so a stored choice is what a later restore
  // finds.
  std::optional<services::LogCards> logCards;
  services::LayerSwitches layerSwitches;
  // One entry per write. Writes do not change what is restored, so a test can compare the two.
  std::vector<services::LayerSwitches> storedSwitches;
  std::optional<services::LoadProgress> load;
  std::unordered_set<shared_kernel::LogRef> claimedLogs;
  std::unordered_set<shared_kernel::LogRef> hauledLogs;
  std::function<std::unique_ptr<services::LoadReview>(const std::vector<std::string>&)> makeReview;
  std::optional<shared_kernel::Position> position;
  std::vector<shared_kernel::Position> setPositions;

  // ---- listeners the card handed in
  Listener<shared_kernel::SharedMarkings> markingsListener;
  // The list last handed to the card, as the database watch hands one.
  shared_kernel::SharedMarkings handedMarkings;
  void markings(std::vector<shared_kernel::Marking> list) {
    // The shared list is kept before it is handed on, so a test can compare its address with the
    // one the card holds. A card must already be watching, as the listener is called without a
    // check.
    handedMarkings = shared_kernel::shareMarkings(std::move(list));
    markingsListener(handedMarkings);
  }
  Listener<std::vector<services::AssortmentGroup>> groups;
  Listener<ui::workspace::MapCardTracks> tracks;
  Listener<std::vector<services::Landing>> landings;
  Listener<std::optional<shared_kernel::Position>> positions;
  std::function<void()> claimedChanged;
  std::function<void()> progressChanged;
  std::function<void()> orthophotoChanged;

  Handle listenOrthophoto(std::function<void()> onChange) override {
    orthophotoChanged = std::move(onChange);
    return std::make_unique<LoggedHandle>(calls, "orthophoto");
  }
  void refreshOrthophoto() override { calls.push_back("orthophoto refresh"); }
  std::optional<services::LogCards> storedLogCards() override { return logCards; }
  void storeLogCards(services::LogCards cards) override { logCards = cards; }
  services::LayerSwitches storedLayerSwitches() override { return layerSwitches; }
  void storeLayerSwitches(const services::LayerSwitches& switches) override { storedSwitches.push_back(switches); }

  QCoro::Task<ui::workspace::MapCardStems> loadObjectStems(std::int64_t, std::optional<std::int64_t>) override {
    // A read issued before the close runs to its end.
    readAfterClose("stem read");
    // The closed-database check above has run by now, since a QCoro task starts at the call and
    // not at the await. A read waiting here therefore still succeeds if the database closes
    // meanwhile.
    if (stemGate) co_await qCoro(stemGate.data(), &QAction::triggered);
    if (stemFailure) throw std::runtime_error(*stemFailure);
    // A copy: the fake answers the same on every call.
    co_return ui::workspace::MapCardStems(stems);
  }
  QCoro::Task<std::vector<services::ObjectProduct>> productsForObject(std::int64_t) override { co_return std::vector<services::ObjectProduct>(products); }
  QCoro::Task<std::optional<std::int64_t>> organizationIdFor(std::int64_t) override {
    readAfterClose("organization read");
    co_return std::optional<std::int64_t>(organization);
  }
  QCoro::Task<std::vector<services::LogMatchTolerance>> criteria(std::int64_t) override { co_return std::vector<services::LogMatchTolerance>(criteriaRows); }
  Handle watchMarkings(std::int64_t, std::optional<std::int64_t>,
                       Listener<shared_kernel::SharedMarkings> listener) override {
    markingsListener = std::move(listener);
    return std::make_unique<LoggedHandle>(calls, "markings");
  }
  Handle watchGroups(std::int64_t, Listener<std::vector<services::AssortmentGroup>> listener) override {
    groups = std::move(listener);
    return std::make_unique<LoggedHandle>(calls, "groups");
  }
  QCoro::Task<> syncGroups(std::int64_t, std::int64_t) override {
    calls.push_back("group sync");
    co_return;
  }
  std::optional<std::string> saveFailure;
  std::vector<std::vector<services::AssortmentGroup>> saved;
  QCoro::Task<> saveGroups(std::vector<services::AssortmentGroup> g, std::int64_t, std::int64_t) override {
    // A failing save throws before anything is recorded, so the saved list holds successful saves
    // only.
    if (saveFailure) throw std::runtime_error(*saveFailure);
    saved.push_back(std::move(g));
    co_return;
  }
  Handle watchLoadTracks(std::int64_t, Listener<ui::workspace::MapCardTracks> listener) override {
    tracks = std::move(listener);
    return std::make_unique<LoggedHandle>(calls, "load tracks");
  }
  Handle watchLandings(std::int64_t, Listener<std::vector<services::Landing>> listener) override {
    landings = std::move(listener);
    return std::make_unique<LoggedHandle>(calls, "landings");
  }
  QCoro::Task<> syncLandings(std::int64_t, std::int64_t) override {
    calls.push_back("landing sync");
    co_return;
  }
  std::vector<services::LandingSummary> summaries;
  bool summaryFails = false;
  QCoro::Task<std::vector<services::LandingSummary>> landingSummary(std::int64_t) override {
    // Thrown inside the coroutine, so the caller meets it when it awaits the task, not at the
    // call.
    if (summaryFails) throw std::runtime_error("landing summary unreachable");
    co_return std::vector<services::LandingSummary>(summaries);
  }
  Handle listenClaimed(std::function<void()> onChange) override {
    claimedChanged = std::move(onChange);
    return std::make_unique<LoggedHandle>(calls, "claimed");
  }
  Handle listenProgress(std::function<void()> onChange) override {
    progressChanged = std::move(onChange);
    return std::make_unique<LoggedHandle>(calls, "progress");
  }
  std::unordered_set<shared_kernel::LogRef> claimed() override { return claimedLogs; }
  std::optional<services::LoadProgress> progress() override { return load; }
  std::unordered_set<shared_kernel::LogRef> hauled() override { return hauledLogs; }
  QCoro::Task<> refreshClaimed(std::int64_t) override {
    calls.push_back("claimed refresh");
    readAfterClose("claimed refresh");
    co_return;
  }
  // Not part of the sources' interface: tests use it to build the review they open. Without a
  // builder set it gives null.
  std::unique_ptr<services::LoadReview> review(const std::vector<std::string>& keys) {
    return makeReview ? makeReview(keys) : nullptr;
  }
  services::TrackPoints liveTrack;
  Listener<services::TrackPoints> trackListener;
  Handle followTrackPoints(Listener<services::TrackPoints> listener) override {
    trackListener = std::move(listener);
    // The listener runs before the handle is returned, so the card gets its first track while it
    // is still subscribing.
    trackListener(liveTrack);
    return std::make_unique<QObject>();
  }
  // The live track grows to `points` and is sent to the card.
  void sendTrack(const services::TrackPoints& points) {
    // The track is stored even when nobody follows, and a card that follows later starts with it.
    liveTrack = points;
    if (trackListener) trackListener(points);
  }
  // No forwarding service: the card shows no forwarding rows.
  std::optional<ui::workspace::forwarding::MapForwardingParts> forwardingParts() override { return std::nullopt; }
  Handle followPosition(Listener<std::optional<shared_kernel::Position>> listener) override {
    positions = std::move(listener);
    // Hands over the present position at once, which is an empty value as long as none has been
    // set.
    positions(position);
    return std::make_unique<LoggedHandle>(calls, "position");
  }
  void setPosition(const shared_kernel::Position& p) override {
    // Each position is recorded and kept as the present one before the follower hears of it; with
    // no follower it waits for the next follow.
    setPositions.push_back(p);
    position = p;
    if (positions) positions(p);
  }
  services::DevicePosition* devicePosition() override { return nullptr; }

  // ---- the local database closing under the card
  bool databaseClosed = false;
  std::function<void()> databaseClosing;
  // Reads tried after the database closed, each failing as the closed
  // database fails it.
  CallLog readsAfterClose;
  Handle followDatabaseClosing(std::function<void()> onClosing) override {
    if (databaseClosed) {
      // On a database already closed the callback runs during the call itself and is not stored,
      // so a card can learn of it while it is still starting.
      onClosing();
    } else {
      databaseClosing = std::move(onClosing);
    }
    return std::make_unique<LoggedHandle>(calls, "database closing");
  }
  void closeDatabase() {
    // The flag is set before the callback runs, so a read the card made in response would already
    // count as after the close. Taking the callback out first means a second close does not call
    // it again.
    databaseClosed = true;
    if (auto closing = std::exchange(databaseClosing, nullptr)) closing();
  }
  // A read has to call this as its first step to take part in the check. While the database is
  // open it does nothing; afterwards it notes the name before it throws, so the attempt is on
  // record even if the card handles the error.
  void readAfterClose(const std::string& what) {
    if (!databaseClosed) return;
    readsAfterClose.push_back(what);
    throw foundation::CodedError("db.closed", "The database is closed");
  }
};

}  // namespace object_map_test
