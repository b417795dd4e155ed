#pragma once

#include <functional>
#include <optional>
#include <vector>

#include <QImage>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QWidget>
#include <qcorotask.h>

#include "forestry_map/layer.h"
#include "services/unique_logs/unique_logs_bloc.h"
#include "ui/workspace/unique_logs/log_card.h"

namespace ui::workspace {

// The log cards laid round the machine's location on the map, each joined
// to the place of its log (its pile, else the log itself) by a leader line.
// Cards are numbered from 1 in list order; a tap on a card hands its log to
// the tap callback. Nothing is drawn at the location itself. The cards stay
// inside the view and clear of what the host keeps clear (its buttons and
// panels over the map), and never lie on one another: a card with no free
// place left joins the card nearest its log (as pile dots join), which then
// shows its number beside its own, takes its leader line and names it in
// its tooltip. Where the cards stand is worked out when the camera, the
// cards or what they keep clear change, not at each paint.
class LogCardsLayer : public forestry_map::Layer {
  Q_OBJECT

 public:
  using Place = std::function<shared_kernel::LatLng(const services::UniqueLog&)>;
  // The screen rectangles no card may cover, asked for at every layout.
  using KeepClear = std::function<std::vector<QRectF>()>;

  // A card's edge keeps this gap from its anchor when nothing is in the way.
  static constexpr double kGap = 18;
  static constexpr double kLeaderOpacity = 0.8;
  // Cards keep this gap from the view's edges and from what they keep clear.
  static constexpr double kMargin = 6;

  struct Inputs {
    std::vector<services::UniqueLog> logs;
    shared_kernel::LatLng location;
    std::optional<services::UniqueLog> held;
    LogCard::Tap tap;
    Place place;
    LogCard::MetresToPile metresToPile;
  };

  // One card on the screen: where its line starts and its rectangle; a
  // joined card has the rectangle of the card it joined, and that card's
  // index.
  struct Placed {
    QPointF anchor;
    QRectF rect;
    std::optional<std::size_t> joinedTo{};
    friend bool operator==(const Placed&, const Placed&) = default;
  };
  // Where layOut puts a card: its rectangle, or the card it joins.
  struct Spot {
    QRectF rect;
    std::optional<std::size_t> joinedTo{};
    friend bool operator==(const Spot&, const Spot&) = default;
  };

  // The places of the cards (212 × 122), one per anchor and in order, each
  // put beside its anchor on the side away from the location and turned or
  // pushed out until it overlaps no card placed before it. With an `area`,
  // every card lies inside it and overlaps none of `keepClear`: where no
  // place beside the anchor is free, the card takes the free place of the
  // area nearest to its anchor. Where no place is free at all, the card
  // joins the card on its own place nearest its anchor; the first card then
  // takes the place nearest its anchor clear of `keepClear`, else a place
  // inside the area. No two cards on their own places overlap.
  static std::vector<Spot> arrange(const QPointF& location, const std::vector<QPointF>& anchors,
                                   const QRectF& area = {}, const std::vector<QRectF>& keepClear = {});
  // The rectangles of arrange(), a joined card's being its host's.
  static std::vector<QRectF> layOut(const QPointF& location, const std::vector<QPointF>& anchors,
                                    const QRectF& area = {}, const std::vector<QRectF>& keepClear = {});
  // The point of `rect` nearest to `anchor`, where its leader line ends.
  static QPointF leaderEnd(const QPointF& anchor, const QRectF& rect);

  explicit LogCardsLayer(Inputs inputs = {}, QObject* parent = nullptr);

  // New cards. Once the layer has painted, cards that show a body not
  // drawn yet are drawn on a worker first, and the inputs are shown (and
  // their area repainted) when those bodies are ready; until then the
  // layer shows, and taps, the cards before.
  void setInputs(Inputs inputs);
  void setKeepClear(KeepClear keepClear);
  const Inputs& inputs() const { return _inputs; }

  // The cards for the camera, in list order.
  std::vector<Placed> placed(const forestry_map::Camera& camera) const;
  // The index of the card on its own place under the screen point.
  std::optional<std::size_t> cardAt(const QPointF& position, const forestry_map::Camera& camera) const;

  void paint(QPainter& painter, const forestry_map::Camera& camera) override;
  void cameraChanged(const forestry_map::Camera& camera) override;
  void attached(forestry_map::MapWidget& map) override;
  void detached(forestry_map::MapWidget& map) override;
  bool hitTest(const QPointF& position, const forestry_map::Camera& camera) const override;
  bool tap(const forestry_map::MapPointerEvent& event, const forestry_map::Camera& camera) override;
  std::optional<QString> toolTip(const QPointF& position, const forestry_map::Camera& camera) const override;
  std::optional<Qt::CursorShape> cursor(const QPointF& position, const forestry_map::Camera& camera) const override;

 private:
  static LogCard::Content contentOf(const Inputs& inputs, std::size_t index);
  // The cards for the camera as last worked out for the same camera, cards
  // and rectangles to keep clear; else worked out now.
  const std::vector<Placed>& placedFor(const forestry_map::Camera& camera) const;
  LogCard::Content contentOf(std::size_t index) const { return contentOf(_inputs, index); }
  // Shows new inputs: asks to repaint the cards that look otherwise.
  void show(Inputs inputs);
  // A card as drawn: where, and what it shows.
  struct Drawn {
    Placed placed;
    LogCard::Content content;
    LogCard::Body body;
    QString headline;
    // Whether it looks the same on the screen.
    bool looksAs(const Drawn& other) const {
      return placed == other.placed && body == other.body && headline == other.headline &&
             content.joined == other.content.joined;
    }
  };
  std::vector<Drawn> drawnFor(const forestry_map::Camera& camera) const;
  // The screen area a card and its leader line cover.
  static QRectF boxOf(const Placed& card);
  // The picture of a card's body, drawn when what it shows or the pixel
  // ratio is new.
  const QImage& pictureOf(const Drawn& card, qreal ratio);

  Inputs _inputs;
  KeepClear _keepClear;
  // The cards of the last frame as pictures: what a card shows changes
  // seldom, where it stands at every fix.
  struct CardPicture {
    LogCard::Body body;
    QImage image;
  };
  std::vector<CardPicture> _pictures;
  std::vector<CardPicture> _drawnPictures;
  static QImage drawBody(const LogCard::Content& content, const LogCard::Look& look, qreal ratio);
  // A body to draw on a worker, with all it reads of the program.
  struct Order {
    LogCard::Body body;
    LogCard::Content content;
    LogCard::Look look;
  };
  QCoro::Task<> drawThenShow(int generation, int looks, Inputs inputs, std::vector<Order> orders, qreal ratio);
  // New inputs count up the generation: bodies drawn for older ones are
  // kept, but the older inputs are not shown. A language switch counts up
  // the looks: bodies drawn in the old language are dropped.
  int _generation = 0;
  int _looks = 0;
  // The pixel ratio of the last paint.
  qreal _ratio = 1;
  // The map the layer is on: a hidden map does not paint, so its cards
  // are not drawn ahead.
  QPointer<QWidget> _map;
  // The camera and the cards of the last paint: new inputs repaint only the
  // cards that moved or show something new.
  std::optional<forestry_map::Camera> _painted;
  std::vector<Drawn> _drawn;
  // The cards new inputs were to give, while only their area waits to be
  // painted; a paint that lays them out otherwise (what they keep clear
  // moved meanwhile) asks for the whole view.
  std::optional<std::vector<Drawn>> _announced;
  // The last arrangement and what it was worked out for; new cards count up
  // `_shown`.
  struct Arranged {
    forestry_map::Camera camera;
    int shown = 0;
    std::vector<QRectF> keepClear;
    std::vector<Placed> cards;
  };
  mutable std::optional<Arranged> _arranged;
  int _shown = 0;
};

}  // namespace ui::workspace
