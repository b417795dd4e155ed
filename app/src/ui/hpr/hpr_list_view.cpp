/*
 * Shows the cached harvest objects in a list beside a map, and draws a machine's track when an
 * object is selected on the map. The two sides get their data separately: the list follows the
 * mirror through its watch, while the map gets a single read from loadObjects, which also fills
 * the _objects that showTrack searches. Both coroutines take a lifetime token before they wait and
 * leave the view untouched if it has ended by then.
 */
#include "ui/hpr/hpr_list_view.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QProgressBar>
#include <QStackedLayout>

#include "forestry_map/map_widget.h"
#include "forestry_map/tiles/switchable_tile_layer.h"
#include "foundation/async.h"
#include "i18n/texts.h"
#include "ui/map/street_map_note.h"
#include "ui/models/harvest_object_rows_model.h"

namespace ui {

namespace {

// A centred indeterminate progress bar.
QWidget* progressIndicator(QWidget* parent) {
  auto* holder = new QWidget(parent);
  auto* column = new QVBoxLayout(holder);
  auto* bar = new QProgressBar(holder);
  bar->setRange(0, 0);
  bar->setTextVisible(false);
  bar->setFixedWidth(120);
  column->addStretch(1);
  column->addWidget(bar, 0, Qt::AlignCenter);
  column->addStretch(1);
  return holder;
}

}  // namespace

HarvestObjectList::HarvestObjectList(services::HarvestMirror& organization, QWidget* parent)
    : QWidget(parent) {
  _stack = new QStackedLayout(this);
  _progress = progressIndicator(this);
  _model = new ui::models::HarvestObjectRowsModel(this);
  _list = new QListView(this);
  _list->setModel(_model);
  _list->setSelectionMode(QAbstractItemView::NoSelection);
  _list->setFocusPolicy(Qt::NoFocus);
  // The view measures one row and uses its size for the rest, so the rows must stay equally high.
  _list->setUniformItemSizes(true);
  _list->setWordWrap(false);
  // The first widget added to a stacked layout becomes the current one, so isLoading is true until
  // show switches to the list.
  _stack->addWidget(_progress);
  _stack->addWidget(_list);

  _watch = organization.followHarvestObjects([this](const services::HarvestMirror::Objects& objects) { show(objects); });
}

HarvestObjectList::~HarvestObjectList() = default;

bool HarvestObjectList::isLoading() const { return _stack->currentWidget() == _progress; }

void HarvestObjectList::show(const services::HarvestMirror::Objects& objects) {
  _model->setObjects(objects);
  _stack->setCurrentWidget(_list);
  emit listed(static_cast<int>(objects.size()));
}

HprListView::HprListView(Parts parts, QWidget* parent)
    : QWidget(parent), _organization(parts.organization), _log(parts.log) {
  // Made before the map view, whose configuration refers to it.
  _controller = std::make_unique<forestry_map::ForestryMapController>(
      [this](const forestry_map::ForestryMapEvent& event) { onEvent(event); }, parts.map.console);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  _objectList = new HarvestObjectList(_organization, this);
  _objectList->setFixedWidth(kListWidth);
  row->addWidget(_objectList);
  _mapView = new forestry_map::MapView(
      parts.map, forestry_map::MapView::Config{*_controller, parts.terrainTilesUrl, parts.onSetCurrentLocation}, this);
  row->addWidget(_mapView, 1);

  // A blank street map says why, as every map does.
  if (auto* tiles = _mapView->tileLayer()) _tilesNote = new StreetMapNote(*_mapView->map(), *tiles);
  // Started last, since a QCoro task runs at once up to its first wait and its result goes to the
  // controller.
  foundation::startDetached(loadObjects(), "hpr: loading the objects", &_log);
}

HprListView::~HprListView() {
  // Ended first, so that a read finishing later stops at its token check instead of using the
  // destroyed view.
  _lifetime.end();
  _controller->dispose();
}

std::vector<shared_kernel::HarvestObjectInfo> HprListView::mapObjects(
    const std::vector<services::ListedHarvestObject>& objects) {
  std::vector<shared_kernel::HarvestObjectInfo> infos;
  for (const auto& object : objects) {
    // Tests whether a coordinate is present, not its value, so a latitude of 0 stays. The result
    // can be shorter than the input, and indexes in the two lists need not match.
    if (!object.latitude || !object.longitude) continue;
    shared_kernel::HarvestObjectInfo info;
    info.harvestObject = shared_kernel::HarvestObject{shared_kernel::HarvestObjectId{object.harvestObjectId},
                                                      object.objectUserId, object.objectName,
                                                      object.contractNumber};
    info.location = {*object.latitude, *object.longitude};
    infos.push_back(std::move(info));
  }
  return infos;
}

QCoro::Task<> HprListView::loadObjects() {
  auto alive = _lifetime.token();
  auto* organization = &_organization;
  auto reading = organization->getAllCachedHarvestObjects();
  auto objects = co_await std::move(reading);
  if (!alive) co_return;
  // Kept whole, objects without a position included; only the map gets the filtered list.
  _objects = std::move(objects);
  _controller->setHarvestObjects(mapObjects(_objects));
  emit objectsLoaded();
}

void HprListView::onEvent(const forestry_map::ForestryMapEvent& event) {
  if (const auto* selected = std::get_if<forestry_map::HarvestObjectSelectedEvent>(&event)) {
    foundation::startDetached(showTrack(selected->id), "hpr: showing a track", &_log);
  }
}

QCoro::Task<> HprListView::showTrack(std::int64_t harvestObjectId) {
  auto alive = _lifetime.token();
  // A later tap replaces this one, also while its stems are being read.
  const std::uint64_t generation = ++_trackGeneration;
  auto found = std::find_if(_objects.begin(), _objects.end(), [&](const services::ListedHarvestObject& o) {
    return o.harvestObjectId == harvestObjectId;
  });
  // Reached for an unknown id, or while the objects are still unread. The count has already gone
  // up, so an earlier read is dropped here too.
  if (found == _objects.end()) co_return;
  auto* organization = &_organization;
  auto reading = organization->machineTrack(found->machineId, found->objectKey);
  forestry_map::ForestryMapController::Track points = co_await std::move(reading);
  // The token is tested first because _trackGeneration belongs to the view and may be read only
  // while the view lives.
  if (!alive || generation != _trackGeneration) co_return;
  _controller->setMachineTrack(std::move(points));
  emit trackShown(harvestObjectId);
}

}  // namespace ui
