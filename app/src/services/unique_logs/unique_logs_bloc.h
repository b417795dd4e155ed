#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include <QObject>

#include "services/harvest_object/stem_values.h"
#include "shared_kernel/log_ref.h"
#include "services/forwarding/assortments.h"
#include "services/forwarding/unique_log_calculator.h"
#include "shared_kernel/geo.h"
#include "shared_kernel/hpr.h"

namespace services {

// One log the finder found: it can be told apart from the logs lying
// around it.
struct UniqueLog {
  shared_kernel::Log log;
  // Its stem's receiver-position-1 point, else its receiver-position-0 point.
  shared_kernel::LatLng position;
  // Whole metres (truncated) from the evaluation's centre stem.
  std::int64_t distance = 0;
  double margin = 0;
  double eyeMargin = 0;
  Standout standout = Standout::none;
  std::optional<std::string> speciesName;
  std::optional<LogComparison> comparison;

  friend bool operator==(const UniqueLog&, const UniqueLog&) = default;
};

// The list's sort keys, in the order the list offers them; `distance` is
// not offered as a column.
enum class UniqueLogsSortDimension { logKey, length, buttDiameter, midDiameter, topDiameter, eyeMargin, distance };

using UniqueLogStems = std::vector<services::HarvestedStem>;

// What the finder shows: immutable, changed through copyWith.
struct UniqueLogsState {
  // Shared, never changed once made: states copy the pointer.
  std::shared_ptr<const UniqueLogStems> allLogs = std::make_shared<const UniqueLogStems>();
  std::int64_t diameterTolerance = 30;  // mm
  std::int64_t lengthTolerance = 5;     // cm
  std::optional<shared_kernel::LatLng> currentLocation;
  std::vector<UniqueLog> uniqueLogs;
  UniqueLogsSortDimension sortDimension = UniqueLogsSortDimension::eyeMargin;
  bool sortAscending = false;
  bool positionTrackingPaused = false;
  std::int64_t filteredLogsCount = 0;
  // Degrees clockwise from north, −180 to 180.
  std::optional<double> heading;
  std::optional<UniqueLog> held;
  std::shared_ptr<const Assortments> assortments = std::make_shared<const Assortments>();
  std::set<std::string> loadAssortments;
  std::set<shared_kernel::LogRef> hauled;

  // Every field that is given replaces the current one; `releaseHeld`
  // clears `held`.
  struct Changes {
    std::optional<std::shared_ptr<const UniqueLogStems>> allLogs;
    std::optional<std::int64_t> diameterTolerance;
    std::optional<std::int64_t> lengthTolerance;
    std::optional<shared_kernel::LatLng> currentLocation;
    std::optional<std::vector<UniqueLog>> uniqueLogs;
    std::optional<UniqueLogsSortDimension> sortDimension;
    std::optional<bool> sortAscending;
    std::optional<bool> positionTrackingPaused;
    std::optional<std::int64_t> filteredLogsCount;
    std::optional<double> heading;
    std::optional<UniqueLog> held;
    std::optional<std::shared_ptr<const Assortments>> assortments;
    std::optional<std::set<std::string>> loadAssortments;
    std::optional<std::set<shared_kernel::LogRef>> hauled;
    bool releaseHeld = false;
  };
  UniqueLogsState copyWith(Changes changes) const;

  // Stems and assortments compare by identity: a new load is a new list.
  friend bool operator==(const UniqueLogsState&, const UniqueLogsState&) = default;
};

struct UniqueLogsLoadedEvent {
  UniqueLogStems stems;
  std::optional<std::int64_t> diameterTolerance;
  std::optional<std::int64_t> lengthTolerance;
  // When set, the stems as a list the sender shares read-only (taken
  // instead of `stems`, without a copy of a large object's stems).
  std::shared_ptr<const UniqueLogStems> shared = nullptr;
};
struct UniqueLogsAddPositionEvent {
  shared_kernel::Position position;
};
struct UniqueLogsSortEvent {
  UniqueLogsSortDimension dimension = UniqueLogsSortDimension::eyeMargin;
  bool ascending = false;
};
struct UniqueLogsPositionTrackingPausedEvent {
  bool paused = false;
};
struct UniqueLogsHoldEvent {
  UniqueLog log;
};
struct UniqueLogsReleaseEvent {};
struct UniqueLogsForwardingChangedEvent {
  Assortments assortments;
  // The active load's assortment keys when that load belongs to this
  // object, else empty.
  std::set<std::string> loadAssortments;
  std::set<shared_kernel::LogRef> hauled;
};

using UniqueLogsEvent =
    std::variant<UniqueLogsLoadedEvent, UniqueLogsAddPositionEvent, UniqueLogsSortEvent,
                 UniqueLogsPositionTrackingPausedEvent, UniqueLogsHoldEvent, UniqueLogsReleaseEvent,
                 UniqueLogsForwardingChangedEvent>;

// The unique-log finder of one harvest object: holds the object's stems,
// follows the machine's position and, after every move, works out which
// logs near the nearest stem stand out from their neighbours, so that the
// operator can find them in the piles by eye.
//
// Events are handled one at a time, in the order they were added; an event
// added while one is handled (by a listener of `changed` or `settled`)
// waits its turn. One event may change the state twice (the found list,
// then the sorted list); `changed` is told each time the state differs.
// `settled` is told once the events in hand are all handled, when the state
// changed since it was last told: what shows the state listens to it,
// so that a position costs one drawing of the list and the cards, not one
// of the unsorted list and one of the sorted.
class UniqueLogsBloc : public QObject {
  Q_OBJECT

 public:
  static constexpr double kHeadingAfterMetres = 2.0;
  static constexpr double kBehindMetres = -2.0;

  explicit UniqueLogsBloc(UniqueLogsState initial = {}, QObject* parent = nullptr);

  const UniqueLogsState& current() const { return _state; }
  void add(UniqueLogsEvent event);

  // Degrees clockwise from north, −180 to 180, from `from` to `to`.
  static double bearing(const shared_kernel::LatLng& from, const shared_kernel::LatLng& to);
  // `logs` ordered by the dimension (descending turns the ascending order
  // round; equal keys keep their order), with `held` first when given: its
  // fresh record from `logs`, else `held` itself.
  static std::vector<UniqueLog> sorted(std::vector<UniqueLog> logs, UniqueLogsSortDimension dimension, bool ascending,
                                       const std::optional<UniqueLog>& held);

 signals:
  void changed(const services::UniqueLogsState& state);
  void settled(const services::UniqueLogsState& state);

 private:
  void handle(UniqueLogsEvent& event);
  void onLoaded(UniqueLogsLoadedEvent& event);
  void onAddPosition(const UniqueLogsAddPositionEvent& event);
  void onSort(const UniqueLogsSortEvent& event);
  void onTrackingPaused(const UniqueLogsPositionTrackingPausedEvent& event);
  void onHold(const UniqueLogsHoldEvent& event);
  void onRelease();
  void onForwardingChanged(UniqueLogsForwardingChangedEvent& event);
  void evaluateAt(const shared_kernel::LatLng& location);
  void emitState(UniqueLogsState state);

  UniqueLogsState _state;
  // The stems of _state.allLogs by place, made for that list on first use.
  std::shared_ptr<const UniqueLogStems> _indexed;
  std::unique_ptr<StemIndex> _stemIndex;
  std::deque<UniqueLogsEvent> _queue;
  bool _handling = false;
  // The state changed since `settled` was last told.
  bool _unsettled = false;
};

}  // namespace services
