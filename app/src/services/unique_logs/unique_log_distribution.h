#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include <QObject>
#include <qcoro/qcorotask.h>

#include "foundation/lifetime.h"
#include "foundation/logger.h"
#include "local_db/dao/harvest_mirror_dao.h"
#include "shared_kernel/geo.h"

namespace services {

// How the distribution looks for unique logs around each stem.
struct DistributionSettings {
  std::int64_t radius = 10;             // m, from the centre stem
  std::int64_t timeRange = 10;          // whole minutes of harvest time
  std::int64_t diameterTolerance = 30;  // mm
  std::int64_t lengthTolerance = 5;     // cm
  double uniqueLogsThreshold = 0.5;     // a location is shown above this ratio

  struct Changes {
    std::optional<std::int64_t> radius = std::nullopt;
    std::optional<std::int64_t> timeRange = std::nullopt;
    std::optional<std::int64_t> diameterTolerance = std::nullopt;
    std::optional<std::int64_t> lengthTolerance = std::nullopt;
    std::optional<double> uniqueLogsThreshold = std::nullopt;
  };
  DistributionSettings copyWith(const Changes& changes) const;

  friend bool operator==(const DistributionSettings&, const DistributionSettings&) = default;
};

// The unique logs around one stem.
struct UniqueLogsForLocation {
  shared_kernel::LatLng location;  // the stem's receiver-position-0 point
  std::vector<local_db::LogData> unique;
  // The markable logs of the neighbourhood that are not unique.
  std::vector<local_db::LogData> others;
  // unique / markable; 0 without a markable log.
  double ratio = 0;

  friend bool operator==(const UniqueLogsForLocation&, const UniqueLogsForLocation&) = default;
};

using DistributionStems = std::vector<local_db::StemWithLogsAndCoordinates>;

struct UniqueLogDistributionState {
  DistributionSettings settings;
  // Shared and never changed once made: states copy the pointer.
  std::shared_ptr<const DistributionStems> stems = std::make_shared<const DistributionStems>();
  std::vector<UniqueLogsForLocation> results;
  bool computing = false;

  friend bool operator==(const UniqueLogDistributionState&, const UniqueLogDistributionState&) = default;
};

struct UniqueLogDistributionLoadedEvent {
  // The object's stems: each machine object's in stem-number order, one
  // machine object after the other.
  DistributionStems stems;
  // When set, the stems as a list the sender shares read-only (taken
  // instead of `stems`, without a copy).
  std::shared_ptr<const DistributionStems> shared = nullptr;
};
struct UniqueLogDistributionSettingsChangedEvent {
  DistributionSettings settings;
};
using UniqueLogDistributionEvent =
    std::variant<UniqueLogDistributionLoadedEvent, UniqueLogDistributionSettingsChangedEvent>;

// For every stem in list order, the share of unique logs among the
// markable logs of the stems next to it in the list that lie within the
// radius and the time range (the stem itself is not one of them). A scan
// in either direction ends at the first stem outside either bound. Plain
// values in and out, so it runs on a worker.
std::vector<UniqueLogsForLocation> computeUniqueLogsForLocation(const DistributionSettings& settings,
                                                                const DistributionStems& stems);

// Where unique logs are likely to be found over a whole harvest object. The
// computation runs on a worker with copies of the stems and settings; only
// the newest computation's result is kept, and it never replaces settings
// that came after it started.
class UniqueLogDistributionBloc : public QObject {
  Q_OBJECT

 public:
  explicit UniqueLogDistributionBloc(foundation::Logger& log = foundation::logger(), QObject* parent = nullptr);
  ~UniqueLogDistributionBloc() override;

  const UniqueLogDistributionState& current() const { return _state; }
  void add(UniqueLogDistributionEvent event);
  // Results that arrive later are dropped. Destroying the holder closes it.
  void close();

 signals:
  void changed(const services::UniqueLogDistributionState& state);

 private:
  void recompute();
  QCoro::Task<> compute(std::uint64_t generation, std::shared_ptr<const DistributionStems> stems,
                        DistributionSettings settings);
  void emitState(UniqueLogDistributionState state);

  foundation::Logger& _log;
  UniqueLogDistributionState _state;
  std::uint64_t _generation = 0;
  foundation::Lifetime _lifetime;
};

}  // namespace services
