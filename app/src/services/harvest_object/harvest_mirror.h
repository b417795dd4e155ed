#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include <QObject>
#include <qcoro/qcorotask.h>

#include "services/harvest_object/harvest_object_values.h"
#include "shared_kernel/geo.h"

namespace quorvane_api {
class OrganizationFeature;
}

namespace services {

// The harvest mirror as the harvest-object pages read it: the mirrored
// objects with their sub-objects (followed), the objects of the machines'
// own files and where their stems were cut. Reads only.
class HarvestMirror {
 public:
  using Objects = std::vector<HarvestObjectWithSubObjects>;
  // A follow's handle: the listener is told for as long as it lives.
  using Handle = std::unique_ptr<QObject>;

  explicit HarvestMirror(quorvane_api::OrganizationFeature& organization) : _organization(organization) {}

  // The mirrored objects with their sub-objects: at once when a list is
  // there, then again after each change.
  Handle followHarvestObjects(std::function<void(const Objects&)> listener);
  QCoro::Task<std::vector<ListedHarvestObject>> getAllCachedHarvestObjects();
  // Where the machine stood at each stem of one machine file's object, in
  // stem-number order.
  QCoro::Task<std::vector<shared_kernel::LatLng>> machineTrack(std::int64_t machineId, std::int64_t objectKey);

 private:
  quorvane_api::OrganizationFeature& _organization;
};

}  // namespace services
