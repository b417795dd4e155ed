#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <QObject>
#include <qcoro/qcorotask.h>

#include "services/forwarding/assortment_values.h"
#include "services/forwarding/forwarding_values.h"
#include "services/harvest_object/follow_handle.h"
#include "services/harvest_object/stem_values.h"
#include "shared_kernel/log_ref.h"
#include "shared_kernel/geo.h"
#include "shared_kernel/marking.h"

namespace quorvane_api {
class QuorvaneClient;
}

namespace services {

// How far apart two logs' diameters (mm) and lengths (cm) may be to be
// taken for the same log, as one of an organization's criteria says.
struct LogMatchTolerance {
  std::int64_t topDiameterTolerance = 0;
  std::int64_t midDiameterTolerance = 0;
  std::int64_t buttDiameterTolerance = 0;
  std::int64_t lengthTolerance = 0;

  friend bool operator==(const LogMatchTolerance&, const LogMatchTolerance&) = default;
};

// What the map of one harvest object reads, follows and writes in the
// backend client: the stems of the harvest mirror, the object's products,
// organization and log criteria, its markings, assortment groups, load
// tracks and landings. A follow gives a handle: the listener is told for as
// long as the handle lives (at once, too, when a value is there already);
// dropping the handle ends the follow.
class ObjectMapData {
 public:
  using Handle = std::unique_ptr<QObject>;
  template <typename T>
  using Listener = std::function<void(const T&)>;
  using Stems = std::vector<std::vector<HarvestedStem>>;
  // Load id -> stored track, as the database watch read it (shared).
  using Tracks = std::map<std::string, SharedTrack>;

  explicit ObjectMapData(quorvane_api::QuorvaneClient& client) : _client(client) {}

  QCoro::Task<Stems> loadObjectStems(std::int64_t harvestObjectId, std::optional<std::int64_t> harvestSubObjectId);
  QCoro::Task<std::vector<ObjectProduct>> productsForObject(std::int64_t harvestObjectId);
  QCoro::Task<std::optional<std::int64_t>> organizationIdFor(std::int64_t harvestObjectId);
  QCoro::Task<std::vector<LogMatchTolerance>> criteria(std::int64_t organizationId);
  // Each result the database watch's own list, shared.
  Handle watchMarkings(std::int64_t harvestObjectId, std::optional<std::int64_t> harvestSubObjectId,
                       Listener<shared_kernel::SharedMarkings> listener);
  Handle watchGroups(std::int64_t harvestObjectId, Listener<std::vector<AssortmentGroup>> listener);
  QCoro::Task<> syncGroups(std::int64_t harvestObjectId, std::int64_t organizationId);
  QCoro::Task<> saveGroups(std::vector<AssortmentGroup> groups, std::int64_t harvestObjectId,
                           std::int64_t organizationId);
  // The finished loads' tracks, by load id.
  Handle watchLoadTracks(std::int64_t harvestObjectId, Listener<Tracks> listener);
  Handle watchLandings(std::int64_t harvestObjectId, Listener<std::vector<Landing>> listener);
  QCoro::Task<> syncLandings(std::int64_t harvestObjectId, std::int64_t organizationId);
  // What lies at each landing of the object, one summary per landing.
  QCoro::Task<std::vector<LandingSummary>> landingSummary(std::int64_t harvestObjectId);
  // Calls `onClosing` when the local database is about to close (the
  // program ends, the client is disposed), at once when it is closed
  // already, while the handle lives.
  Handle followDatabaseClosing(std::function<void()> onClosing);

  // ---- the forwarding rows' loads and landings (as the backend client's
  // forwarding feature does them)
  QCoro::Task<ForwarderLoad> startLoad(std::vector<std::string> assortmentKeys,
                                                     std::int64_t harvestObjectId,
                                                     std::optional<std::int64_t> harvestSubObjectId,
                                                     std::int64_t organizationId);
  QCoro::Task<Landing> dropAssortments(std::set<std::string> assortmentKeys,
                                                     std::vector<std::string> assortmentNames,
                                                     std::optional<std::string> landingId,
                                                     std::optional<double> latitude, ForwarderLoad load,
                                                     std::optional<double> longitude);
  QCoro::Task<Landing> createLanding(std::int64_t harvestObjectId, std::int64_t organizationId,
                                                   std::vector<GeoPoint> outline);
  QCoro::Task<> setLandingOutline(std::string landingId, std::vector<GeoPoint> outline);
  // False, and nothing changed, while a load or a drop refers to the landing.
  QCoro::Task<bool> deleteLanding(std::string landingId);
  QCoro::Task<std::vector<Landing>> getLandings(std::int64_t harvestObjectId);

 private:
  quorvane_api::QuorvaneClient& _client;
};

}  // namespace services
