#pragma once

// The forwarding rows of the object map card: the landings layer, the
// drawing of a landing's outline (layer and bar), the load review (layer
// and bar), the load panel and the "Draw a new landing" button, with the
// flows that open and close them. The card creates one per card, feeds it
// what it follows (organization id, assortments, landings), places its
// layers through the layer hook and listens to drawingChanged and
// reviewChanged. The draft, the review and its pending answer live in a
// MapForwardingState: the card's own when it hands one in (it then releases
// them itself), else one of this object's. Only one draft and one review
// exist at a time.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QObject>
#include <QPointer>
#include <qcoro/qcorotask.h>

#include "forestry_map/map_widget.h"
#include "foundation/async.h"
#include "services/forwarding/assortments.h"
#include "services/forwarding/forwarding_values.h"
#include "ui/workspace/forwarding/map_forwarding_parts.h"
#include "ui/workspace/forwarding/map_forwarding_state.h"
#include "ui/workspace/forwarding/landing_layers.h"
#include "ui/workspace/forwarding/load_review_layer.h"
#include "ui/workspace/forwarding/load_panel.h"
#include "ui/workspace/forwarding/nearby_landings.h"

#include <QPushButton>

namespace foundation {
class Logger;
}
namespace services {
class DevicePosition;
class ForwardingService;
class LoadReview;
}  // namespace services

namespace ui::workspace::forwarding {

class MapForwarding : public QObject {
  Q_OBJECT

 public:
  using Parts = MapForwardingParts;
  // The card's places in its layer stack.
  enum class Slot { landings = 3, landingDraw = 4, loadReview = 12 };
  // Puts a layer into the map at its slot; by default it is added on top.
  using PlaceLayer = std::function<void(std::unique_ptr<forestry_map::Layer> layer, Slot slot)>;

  MapForwarding(Parts parts, forestry_map::MapWidget& map, std::int64_t harvestObjectId,
                std::optional<std::int64_t> harvestSubObjectId, PlaceLayer placeLayer = {},
                QObject* parent = nullptr);
  // Takes its layers and bars off the map. With its own state it also
  // disposes an open draft and review and answers a pending review false.
  ~MapForwarding() override;

  // ---- what the card follows
  void setOrganizationId(std::optional<std::int64_t> organizationId);
  void setAssortments(std::vector<services::Assortment> assortments);
  // A new landings list: shown, and the landing contents reloaded.
  void setLandings(std::vector<services::Landing> landings);
  // Told the keys after the load panel started a load.
  void setLoadStarted(std::function<void(std::vector<std::string>)> loadStarted);
  // The host's controls over the map (the map buttons, a panel) that the
  // review keeps clear of: its framed piles stay out of them, as out of the
  // load panel and the review bar, and the bar at the bottom keeps off
  // those in the map's lower half at either side: centred when that leaves
  // it its preferred width, else filling the room between them.
  void setControlsToClear(std::vector<QPointer<QWidget>> controls);
  // Where every control over the map lies when the review frames its piles
  // (the host's panels made later too); without it the review clears the
  // controls above.
  void setKeepClear(LoadReviewLayer::KeepClear keepClear);

  // ---- drawing
  void startDrawing(std::optional<services::Landing> landing);
  QCoro::Task<> saveDrawing();
  void stopDrawing();

  // ---- landing contents
  QCoro::Task<> loadLandingContents();
  QCoro::Task<> showLandingContents(NearbyLanding landing);

  // ---- review before an unload
  QCoro::Task<bool> startReview(std::vector<std::string> keys);
  QCoro::Task<> finishReview();
  void endReview(bool result);

  // Flows of the card and its load panel that have not ended yet.
  int flowsUnderWay() const;

  // ---- what shows
  LandingDraft* draft() const { return _state ? _state->draft() : nullptr; }
  services::LoadReview* review() const { return _state ? _state->review() : nullptr; }
  MapForwardingState& state() const { return *_state; }
  const std::map<std::string, services::LandingSummary>& landingContents() const { return _contents; }
  bool landingContentsFailed() const { return _contentsFailed; }
  LandingsLayer* landingsLayer() const { return _landingsLayer; }
  LandingDrawLayer* drawLayer() const { return _drawLayer; }
  LoadReviewLayer* reviewLayer() const { return _reviewLayer; }
  LandingDrawBar* drawBar() const { return _drawBar; }
  LoadReviewBar* reviewBar() const { return _reviewBar; }
  LoadPanel* panel() const { return _panel; }
  QPushButton* drawNewLandingButton() const { return _drawNew; }

 signals:
  void drawingChanged(bool open);
  void reviewChanged(bool open);

 private:
  void place(std::unique_ptr<forestry_map::Layer> layer, Slot slot);
  void removeLayer(forestry_map::Layer* layer);
  void updateLandingsLayer();
  void updatePanel();
  void showDrawing(bool open);
  void showReview(bool open);
  void removeDrawing();
  void removeReview();
  // Bounds the review bar's width to the map's width less the room the
  // controls to clear take at the sides, and places it again (centred, or
  // off centre in the room the controls leave).
  void fitReviewBar();
  bool eventFilter(QObject* watched, QEvent* event) override;

  Parts _parts;
  foundation::Logger& _log;
  QPointer<forestry_map::MapWidget> _map;
  std::int64_t _harvestObjectId;
  std::optional<std::int64_t> _harvestSubObjectId;
  PlaceLayer _placeLayer;
  std::optional<std::int64_t> _organizationId;
  std::vector<services::Assortment> _assortments;
  std::vector<services::Landing> _landings;
  std::map<std::string, services::LandingSummary> _contents;
  bool _contentsFailed = false;
  std::unique_ptr<MapForwardingState> _ownState;
  QPointer<MapForwardingState> _state;
  bool _applying = false;
  std::shared_ptr<int> _flows = std::make_shared<int>(0);

  QPointer<LandingsLayer> _landingsLayer;
  QPointer<LandingDrawLayer> _drawLayer;
  QPointer<LoadReviewLayer> _reviewLayer;
  QPointer<LandingDrawBar> _drawBar;
  QPointer<LoadReviewBar> _reviewBar;
  QPointer<LoadPanel> _panel;
  QPointer<QPushButton> _drawNew;
  std::function<void(std::vector<std::string>)> _loadStarted;
  std::vector<QPointer<QWidget>> _controlsToClear;
  LoadReviewLayer::KeepClear _keepClear;
};

}  // namespace ui::workspace::forwarding
