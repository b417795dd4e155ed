/*
 * Joins the forwarding tools to one map: the landings with their contents, drawing a landing's
 * outline, the load panel, and the load review. Drafts and reviews live in a MapForwardingState;
 * the methods here ask it to open or close one, and its draftChanged and reviewChanged signals
 * lead to showDrawing and showReview, which build or remove the layer and its bar. Service calls
 * run as coroutines that can outlast this object, so they copy what they need before a wait and
 * test a QPointer to it afterwards. A review is a question: startReview waits until endReview
 * settles it with yes or no.
 */
#include "ui/workspace/forwarding/map_forwarding.h"

#include <algorithm>

#include <QEvent>
#include <QPushButton>
#include <QSignalBlocker>

#include "foundation/logger.h"
#include "i18n/texts.h"
#include "services/gps/device_position.h"
#include "services/forwarding/forwarding_service.h"
#include "services/harvest_object/object_map_data.h"
#include "shared_theme/app_theme.h"
#include "ui/map/map_menu_button.h"
#include "ui/workspace/forwarding/forwarding_dialogs.h"
#include "ui/workspace/forwarding/forwarding_icons.h"
#include "ui/workspace/forwarding/landing_layers.h"
#include "ui/workspace/forwarding/load_panel.h"
#include "ui/workspace/forwarding/load_review_layer.h"
#include "ui/shell/widgets/message_bars.h"
#include "ui/common/icon_button_name.h"

namespace ui::workspace::forwarding {
namespace {

const QMargins kBarMargins(0, 0, 0, 16);
// Room kept between a bar and a control beside it.
constexpr int kBarGap = 8;

// Lets the panel's review callback return a finished answer as the same task type that startReview
// gives.
QCoro::Task<bool> answered(bool answer) { co_return answer; }

}  // namespace

// Sets up the landings layer, the panel and the draw button, then takes over what the state
// already has open. The state is either handed in through `parts` or made and owned here; only an
// owned one ends with this object.
MapForwarding::MapForwarding(Parts parts, forestry_map::MapWidget& map, std::int64_t harvestObjectId,
                             std::optional<std::int64_t> harvestSubObjectId, PlaceLayer placeLayer, QObject* parent)
    : QObject(parent),
      _parts(parts),
      _log(parts.log ? *parts.log : foundation::logger()),
      _map(&map),
      _harvestObjectId(harvestObjectId),
      _harvestSubObjectId(harvestSubObjectId),
      _placeLayer(std::move(placeLayer)) {
  if (parts.state) {
    _state = parts.state;
  } else {
    _ownState = std::make_unique<MapForwardingState>();
    _state = _ownState.get();
  }
  connect(_state, &MapForwardingState::draftChanged, this, &MapForwarding::showDrawing);
  connect(_state, &MapForwardingState::reviewChanged, this, &MapForwarding::showReview);

  auto landings = std::make_unique<LandingsLayer>();
  // The plain pointer is taken before the layer's ownership moves into place().
  _landingsLayer = landings.get();
  place(std::move(landings), Slot::landings);
  updateLandingsLayer();

  _panel = new LoadPanel(_parts.service, _parts.feature, _parts.position, &_log);
  // The panel's flows may outlive the card: without it a review answers no.
  _panel->setReview([self = QPointer(this)](std::vector<std::string> keys) {
    return self ? self->startReview(std::move(keys)) : answered(false);
  });
  _panel->setLoadStarted([self = QPointer(this)](std::vector<std::string> keys) {
    if (self && self->_loadStarted) self->_loadStarted(std::move(keys));
  });
  map.addControl(_panel, Qt::AlignLeft | Qt::AlignTop, QMargins(8, 8, 0, 0));
  // Runs before `_drawNew` is made, which is why updatePanel tests for it.
  updatePanel();

  const auto& colours = shared_theme::AppTheme::current().colors();
  _drawNew = new QPushButton(icons::addLocation(colours.primary), QString());
  _drawNew->setObjectName("drawNewLanding");
  _drawNew->setIconSize(QSize(26, 26));
  _drawNew->setFixedSize(kMapColumnButton, kMapColumnButton);
  i18n::relabelOnLanguageChange(_drawNew, [button = _drawNew.data()] {
    nameIconButton(*button, i18n::t("forwarding.drawNewLanding"));
  });
  connect(_drawNew, &QPushButton::clicked, this, [this] { startDrawing(std::nullopt); });
  map.addControl(_drawNew, Qt::AlignRight | Qt::AlignTop, QMargins(0, mapColumnTop(3), 8, 0));
  // Hidden until updatePanel finds an organization set and no draft open.
  _drawNew->setVisible(false);

  // A tap on the map adds a corner only while a draft is open; otherwise it does nothing here.
  connect(&map, &forestry_map::MapWidget::tapped, this, [this](const forestry_map::LatLng& point) {
    if (auto* draft = this->draft()) draft->add(point);
  });
  // Resizes of the map reach eventFilter this way, so the review bar is fitted again.
  map.installEventFilter(this);
  // A draft or review already open (the card's state) shows at once.
  if (draft()) showDrawing(true);
  if (review()) showReview(true);
}

// The order matters. The state's signals are cut first, so none can call showDrawing or showReview
// during the teardown. The layers and bars, built on the draft and the review, go before an owned
// state does. A state that was handed in keeps its draft and review, and the next MapForwarding
// given it shows them from its constructor.
MapForwarding::~MapForwarding() {
  if (_state) disconnect(_state, nullptr, this, nullptr);
  removeLayer(_drawLayer);
  delete _drawBar.data();
  removeLayer(_reviewLayer);
  delete _reviewBar.data();
  removeLayer(_landingsLayer);
  delete _panel.data();
  delete _drawNew.data();
  // Our own state: the draft and review go, a pending review answers no.
  _ownState.reset();
}

// Adds the coroutines here that hold a FlowCount to the panel's own flows; startReview holds none.
int MapForwarding::flowsUnderWay() const { return *_flows + (_panel ? _panel->flowsUnderWay() : 0); }

// With a `_placeLayer` callback the owner decides where the slot lies among its layers; without
// one the layer is simply added to the map and the slot is ignored.
void MapForwarding::place(std::unique_ptr<forestry_map::Layer> layer, Slot slot) {
  if (_placeLayer) {
    _placeLayer(std::move(layer), slot);
  } else if (_map) {
    _map->addLayer(std::move(layer));
  }
}

// Does nothing for a null layer or once the map is gone, so callers need not test first.
void MapForwarding::removeLayer(forestry_map::Layer* layer) {
  if (_map && layer) _map->removeLayer(layer);
}

void MapForwarding::setOrganizationId(std::optional<std::int64_t> organizationId) {
  _organizationId = organizationId;
  updatePanel();
}

void MapForwarding::setAssortments(std::vector<services::Assortment> assortments) {
  _assortments = std::move(assortments);
  updatePanel();
}

// The landings show at once with the contents fetched earlier; the new contents follow when the
// detached fetch ends.
void MapForwarding::setLandings(std::vector<services::Landing> landings) {
  _landings = std::move(landings);
  updateLandingsLayer();
  auto loading = loadLandingContents();
  foundation::startDetached(std::move(loading), "forwarding: landing contents");
}

void MapForwarding::setLoadStarted(std::function<void(std::vector<std::string>)> loadStarted) {
  _loadStarted = std::move(loadStarted);
}

void MapForwarding::setControlsToClear(std::vector<QPointer<QWidget>> controls) {
  _controlsToClear = std::move(controls);
  fitReviewBar();
}

// Read when showReview opens a review; one already open keeps the callback it was given.
void MapForwarding::setKeepClear(LoadReviewLayer::KeepClear keepClear) { _keepClear = std::move(keepClear); }

bool MapForwarding::eventFilter(QObject* watched, QEvent* event) {
  if (watched == _map.data() && event->type() == QEvent::Resize) fitReviewBar();
  return QObject::eventFilter(watched, event);
}

// Places the review bar between the controls at the map's lower left and right. Example: a control
// whose left edge is at 900 on a map 1000 wide gives right = 108, and 1000 - 216 = 784 is at least
// 560, so the bar is centred, at most 784 wide. With the edge at 600 on a map 700 wide, 700 - 216
// = 484 is too little, so the bar starts at 8 and may be 700 - 8 - 108 = 584 wide.
void MapForwarding::fitReviewBar() {
  if (!_map || !_reviewBar) return;
  const int width = _map->width();
  // The room the controls in the map's lower half take at each side.
  int left = 0;
  int right = 0;
  for (const auto& control : _controlsToClear) {
    // geometry() is relative to the parent, so only direct children of the map give map
    // coordinates. Deleted and hidden controls take no room.
    if (!control || control->parentWidget() != _map.data() || control->isHidden()) continue;
    const QRect at = control->geometry();
    if (at.bottom() < _map->height() / 2) continue;
    if (at.center().x() > width / 2) {
      right = std::max(right, width - at.left() + kBarGap);
    } else {
      // QRect::right() is the last pixel inside the rectangle, hence the 1 before the gap.
      left = std::max(left, at.right() + 1 + kBarGap);
    }
  }
  // Centred while it keeps its preferred width clear of both sides; else
  // it takes the whole room between them, so that on a narrow map the hint
  // needs as few lines as it can.
  const int side = std::max(left, right);
  // With nothing at either side the bar is centred even on a map narrower than its preferred
  // width.
  if ((left == 0 && right == 0) || width - 2 * side >= LoadReviewBar::kPreferredWidth) {
    _reviewBar->setMaximumWidth(std::max(0, width - 2 * side));
    _map->addControl(_reviewBar, Qt::AlignHCenter | Qt::AlignBottom, kBarMargins);
    return;
  }
  left = std::max(left, kBarGap);
  right = std::max(right, kBarGap);
  _reviewBar->setMaximumWidth(std::max(0, width - left - right));
  _map->addControl(_reviewBar, Qt::AlignLeft | Qt::AlignBottom,
                   QMargins(left, kBarMargins.top(), 0, kBarMargins.bottom()));
}

void MapForwarding::updatePanel() {
  if (_panel) {
    _panel->setInputs({_organizationId, _harvestObjectId, _harvestSubObjectId, _assortments});
    _panel->adjustSize();
  }
  // A new landing is created under an organization, so the button stays away until one is known,
  // and also while a draft is open.
  if (_drawNew) _drawNew->setVisible(!draft() && _organizationId.has_value());
}

void MapForwarding::updateLandingsLayer() {
  if (!_landingsLayer) return;
  _landingsLayer->setLandings(_landings);
  _landingsLayer->setSummaries(_contents);
  const auto* open = draft();
  // Set only when the draft redraws an existing landing; a draft for a new one has no id to pass.
  _landingsLayer->setRedrawn(open && open->landing() ? std::optional(open->landing()->id) : std::nullopt);
  if (open) {
    // The empty handler keeps a tap on a landing from opening its contents dialog in the middle of
    // drawing.
    _landingsLayer->setTap({});
  } else {
    _landingsLayer->setTap([this](const NearbyLanding& landing) {
      auto showing = showLandingContents(landing);
      foundation::startDetached(std::move(showing), "forwarding: landing contents");
    });
  }
}

// ---------------------------------------------------------------- drawing

void MapForwarding::startDrawing(std::optional<services::Landing> landing) {
  if (_state) _state->openDraft(std::move(landing));
}

void MapForwarding::stopDrawing() {
  if (_state) _state->closeDraft();
}

// Removes the old layer and bar first, so a draft that replaces another does not leave two on the
// map.
void MapForwarding::showDrawing(bool open) {
  removeDrawing();
  if (open && draft()) {
    auto& opened = *draft();
    auto layer = std::make_unique<LandingDrawLayer>(opened);
    _drawLayer = layer.get();
    place(std::move(layer), Slot::landingDraw);
    _drawBar = new LandingDrawBar(
        opened,
        [this] {
          auto saving = saveDrawing();
          foundation::startDetached(std::move(saving), "forwarding: landing save");
        },
        [this] { stopDrawing(); });
    if (_map) {
      _map->addControl(_drawBar, Qt::AlignHCenter | Qt::AlignBottom, kBarMargins);
      // The bar is the connection's context, so the connection ends with it. Each change of the
      // draft places the bar again.
      connect(&opened, &LandingDraft::changed, _drawBar, [this] {
        if (_map && _drawBar) _map->addControl(_drawBar, Qt::AlignHCenter | Qt::AlignBottom, kBarMargins);
      });
    }
  }
  updateLandingsLayer();
  updatePanel();
  emit drawingChanged(open);
}

void MapForwarding::removeDrawing() {
  removeLayer(_drawLayer);
  _drawLayer = nullptr;
  // The bar may be the sender (its "Cancel"): it goes once its click ended.
  if (_drawBar) {
    _drawBar->hide();
    _drawBar->deleteLater();
    _drawBar = nullptr;
  }
}

// Closes the draft before saving and opens it again if the save fails. Fewer than three corners
// enclose no area, so nothing is saved and the draft stays open.
QCoro::Task<> MapForwarding::saveDrawing() {
  auto& log = _log;
  const FlowCount counting(_flows);
  const auto* open = draft();
  if (!open || open->corners().size() < 3) co_return;
  QPointer<MapForwarding> self(this);
  // Copied now because stopDrawing closes the draft and this object may be gone after the wait;
  // the corners are kept for restoring it.
  const auto landing = open->landing();
  const auto corners = open->corners();
  const auto outline = open->outline();
  const auto organizationId = _organizationId;
  const auto harvestObjectId = _harvestObjectId;
  auto& feature = _parts.feature;
  stopDrawing();
  try {
    // A draft with a landing replaces that landing's outline; one without creates a landing.
    if (landing) {
      auto saving = feature.setLandingOutline(landing->id, outline);
      co_await std::move(saving);
    } else if (organizationId) {
      auto creating = feature.createLanding(harvestObjectId, *organizationId, outline);
      co_await std::move(creating);
    }
  } catch (const std::exception& e) {
    if (!self) {
      log.e("forwarding: saving a landing failed", std::string(e.what()));
      co_return;
    }
    // The driver's corners come back, so nothing drawn is lost.
    startDrawing(landing);
    if (auto* reopened = draft()) {
      {
        // Signals are held back while the corners are put in, so listeners get one change with the
        // full outline instead of one for each corner. Clearing first leaves just the copied
        // corners, whatever the draft opened with.
        const QSignalBlocker quiet(reopened);
        reopened->clear();
        for (const auto& corner : corners) reopened->add(corner);
      }
      emit reopened->changed();
    }
    showFailure(_map, "forwarding.landingSaveFailed", e, "saving a landing", log);
  }
}

// ---------------------------------------------------------------- landing contents

QCoro::Task<> MapForwarding::loadLandingContents() {
  auto& log = _log;
  const FlowCount counting(_flows);
  QPointer<MapForwarding> self(this);
  auto& feature = _parts.feature;
  std::vector<services::LandingSummary> summaries;
  try {
    auto reading = feature.landingSummary(_harvestObjectId);
    auto read = co_await std::move(reading);
    summaries = std::move(read);
  } catch (const std::exception& e) {
    log.w("forwarding: landing contents could not be fetched", std::string(e.what()));
    // The contents from the last successful fetch stay; the flag tells the dialog that this fetch
    // failed.
    if (self) _contentsFailed = true;
    co_return;
  }
  if (!self) co_return;
  // Emptied first, so a landing missing from the new answer loses its old contents. If a landing
  // comes twice, emplace keeps the first summary.
  _contents.clear();
  for (auto& summary : summaries) _contents.emplace(summary.landingId, std::move(summary));
  _contentsFailed = false;
  if (_landingsLayer) _landingsLayer->setSummaries(_contents);
}

// Takes the landing by value, since the coroutine runs on after the tap handler's reference has
// ended. The contents are fetched anew before the dialog opens; loadLandingContents catches a
// failed fetch itself, so the dialog opens then too.
QCoro::Task<> MapForwarding::showLandingContents(NearbyLanding landing) {
  auto& log = _log;
  const FlowCount counting(_flows);
  QPointer<MapForwarding> self(this);
  auto loading = loadLandingContents();
  co_await std::move(loading);
  if (!self || !_map) co_return;
  std::optional<services::LandingSummary> summary;
  if (const auto found = _contents.find(landing.landing.id); found != _contents.end()) summary = found->second;
  auto* dialog = new LandingContentsDialog(landing.label, landing.landing.outline.has_value(), std::move(summary),
                                           _contentsFailed, _map->window());
  // The dialog's parent is the map's window, which can delete it during the wait; then there is no
  // action to read.
  QPointer<LandingContentsDialog> shown(dialog);
  auto asking = openAndWait(QPointer<QDialog>(dialog));
  co_await std::move(asking);
  std::optional<LandingAction> action;
  if (shown) {
    action = shown->action();
    shown->deleteLater();
  }
  if (!self || !action) co_return;
  if (*action == LandingAction::draw) {
    startDrawing(landing.landing);
    co_return;
  }
  auto& feature = _parts.feature;
  QPointer<forestry_map::MapWidget> map = _map;
  bool removed = false;
  try {
    auto removing = feature.deleteLanding(landing.landing.id);
    removed = co_await std::move(removing);
  } catch (const std::exception& e) {
    showFailure(self ? map.data() : nullptr, "forwarding.deleteLandingFailed", e, "removing a landing", log);
    co_return;
  }
  // A false result means the landing was not removed because timber lies there, and the driver is
  // told so. After a removal there is nothing to report.
  if (removed || !self || !map) co_return;
  if (auto* bars = ui::shell::MessageBars::of(map)) {
    bars->show({i18n::t("forwarding.deleteLandingHasTimber"), ui::shell::MessageKind::info});
  }
}

// ---------------------------------------------------------------- review

QCoro::Task<bool> MapForwarding::startReview(std::vector<std::string> keys) {
  if (!_state) co_return false;
  // Opening the review makes the state emit reviewChanged, which shows it; the answer comes when
  // the review ends.
  auto answer = _state->openReview(_parts.service.review(keys));
  // Only the answer is read after the wait: the card may be gone by then.
  auto waiting = answer->wait();
  const bool result = co_await std::move(waiting);
  co_return result;
}

// Runs for opening and closing alike: what was shown is removed first, and the layer and bar are
// built only if a review is open.
void MapForwarding::showReview(bool open) {
  removeReview();
  // The load panel steps aside while a review is open, leaving the map to
  // the piles: the bar shows the totals, and the unload waits on the answer.
  if (_panel) _panel->setVisible(!(open && review()));
  if (open && review()) {
    auto& opened = *review();
    auto layer = std::make_unique<LoadReviewLayer>(opened, _parts.service.trackPoints().toVector(),
                                                   services::assortmentColors(_assortments));
    _reviewLayer = layer.get();
    place(std::move(layer), Slot::loadReview);
    _reviewBar = new LoadReviewBar(
        opened,
        [this] {
          auto finishing = finishReview();
          foundation::startDetached(std::move(finishing), "forwarding: review");
        },
        [this] { endReview(false); });
    if (_map) _map->addControl(_reviewBar, Qt::AlignHCenter | Qt::AlignBottom, kBarMargins);
    // Needs the bar to exist, and replaces the plain centred place given just above where controls
    // stand in the way.
    fitReviewBar();
    if (_keepClear) {
      _reviewLayer->setKeepClear(_keepClear);
    } else {
      // A callback from setKeepClear replaces this list entirely. The list is a copy, but the
      // rectangles are read at each call, so controls that have moved or been hidden since are
      // taken as they then are.
      std::vector<QPointer<QWidget>> clear = _controlsToClear;
      clear.emplace_back(_panel.data());
      clear.emplace_back(_reviewBar.data());
      _reviewLayer->setKeepClear([map = _map, clear = std::move(clear)] {
        std::vector<QRectF> rects;
        for (const auto& control : clear) {
          if (control && control->parentWidget() == map.data() && !control->isHidden()) {
            rects.emplace_back(control->geometry());
          }
        }
        return rects;
      });
    }
  }
  emit reviewChanged(open);
}

void MapForwarding::removeReview() {
  removeLayer(_reviewLayer);
  _reviewLayer = nullptr;
  if (_reviewBar) {
    // The click that ends the review may come from this bar, so it is hidden now and deleted
    // later, once the click has been handled.
    _reviewBar->hide();
    _reviewBar->deleteLater();
    _reviewBar = nullptr;
  }
}

QCoro::Task<> MapForwarding::finishReview() {
  auto& log = _log;
  const FlowCount counting(_flows);
  // `_applying` makes a second press during the wait do nothing, so one review is not applied
  // twice at once.
  if (!_state || !_state->review() || _applying) co_return;
  QPointer<MapForwarding> self(this);
  // Sharing ownership keeps the review alive for the service even if the state drops it during the
  // wait.
  std::shared_ptr<services::LoadReview> review = _state->sharedReview();
  auto& service = _parts.service;
  QPointer<forestry_map::MapWidget> map = _map;
  _applying = true;
  try {
    auto applying = service.applyReview(*review);
    co_await std::move(applying);
  } catch (const std::exception& e) {
    if (self) _applying = false;
    // The review stays open: "That is right" can be pressed again.
    showFailure(self ? map.data() : nullptr, "forwarding.reviewFailed", e, "applying the load review", log);
    co_return;
  }
  if (!self) co_return;
  _applying = false;
  // Ends only the review that was applied; if it was closed or replaced during the wait, the state
  // is left as it is.
  if (_state && _state->review() == review.get()) _state->endReview(true);
}

// The result becomes the answer startReview is waiting for: false from "Cancel", true from
// finishReview.
void MapForwarding::endReview(bool result) {
  if (_state) _state->endReview(result);
}

}  // namespace ui::workspace::forwarding
