#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include <QObject>
#include <qcoro/qcorotask.h>

#include "foundation/lifetime.h"
#include "foundation/logger.h"
#include "services/harvest_object/stem_values.h"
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

// Log rows of a neighbourhood, shared with the stem list they were read
// from instead of copied: each entry points into rows that the list's owner
// keeps alive. Read like a list of LogData; compared by value, row by row.
class SharedLogRows {
 public:
  using Log = services::HarvestedLog;

  class const_iterator {
   public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = Log;
    using difference_type = std::ptrdiff_t;
    using pointer = const Log*;
    using reference = const Log&;

    const_iterator() = default;
    explicit const_iterator(std::vector<const Log*>::const_iterator at) : _at(at) {}
    reference operator*() const { return **_at; }
    pointer operator->() const { return *_at; }
    reference operator[](difference_type n) const { return *_at[n]; }
    const_iterator& operator++() { ++_at; return *this; }
    const_iterator operator++(int) { auto was = *this; ++_at; return was; }
    const_iterator& operator--() { --_at; return *this; }
    const_iterator operator--(int) { auto was = *this; --_at; return was; }
    const_iterator& operator+=(difference_type n) { _at += n; return *this; }
    const_iterator& operator-=(difference_type n) { _at -= n; return *this; }
    friend const_iterator operator+(const_iterator i, difference_type n) { return i += n; }
    friend const_iterator operator+(difference_type n, const_iterator i) { return i += n; }
    friend const_iterator operator-(const_iterator i, difference_type n) { return i -= n; }
    friend difference_type operator-(const const_iterator& a, const const_iterator& b) { return a._at - b._at; }
    friend bool operator==(const const_iterator&, const const_iterator&) = default;
    friend auto operator<=>(const const_iterator&, const const_iterator&) = default;

   private:
    std::vector<const Log*>::const_iterator _at;
  };

  SharedLogRows() = default;
  // Rows that `owner` keeps alive.
  SharedLogRows(std::shared_ptr<const void> owner, std::vector<const Log*> rows)
      : _owner(std::move(owner)), _rows(std::move(rows)) {}
  // Rows of their own, for a list made apart from any stem list.
  SharedLogRows(std::vector<Log> rows);
  SharedLogRows(std::initializer_list<Log> rows) : SharedLogRows(std::vector<Log>(rows)) {}

  std::size_t size() const { return _rows.size(); }
  bool empty() const { return _rows.empty(); }
  const Log& operator[](std::size_t i) const { return *_rows[i]; }
  const_iterator begin() const { return const_iterator(_rows.begin()); }
  const_iterator end() const { return const_iterator(_rows.end()); }

  friend bool operator==(const SharedLogRows& a, const SharedLogRows& b);

 private:
  std::shared_ptr<const void> _owner;
  std::vector<const Log*> _rows;
};

// The unique logs around one stem.
struct UniqueLogsForLocation {
  shared_kernel::LatLng location;  // the stem's receiver-position-0 point
  SharedLogRows unique;
  // The markable logs of the neighbourhood that are not unique.
  SharedLogRows others;
  // unique / markable; 0 without a markable log.
  double ratio = 0;

  friend bool operator==(const UniqueLogsForLocation&, const UniqueLogsForLocation&) = default;
};

using DistributionStems = std::vector<services::HarvestedStem>;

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
// values in and out, so it runs on a worker; the results' logs are rows of
// `stems`, which they keep alive.
std::vector<UniqueLogsForLocation> computeUniqueLogsForLocation(const DistributionSettings& settings,
                                                                std::shared_ptr<const DistributionStems> stems);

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
