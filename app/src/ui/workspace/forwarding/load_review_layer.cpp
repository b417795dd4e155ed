/*
 * Puts the piles of a load on the map as tappable discs, frames the map around them once, and
 * supplies the bar that ends the review. The LoadReview is the shared state: a tap toggles a pile
 * there, and its change signal rebuilds the markers and refreshes the bar. Markers gather the
 * piles of one position; for a given camera they are laid out into squares, and that cached layout
 * serves painting, hit testing and framing alike, so a tap meets what was drawn. The first paint
 * queues the framing, which needs the layer to be attached to a visible map.
 */
#include "ui/workspace/forwarding/load_review_layer.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include "i18n/texts.h"
#include "ui/workspace/forwarding/landing_layers.h"
#include "ui/workspace/forwarding/nearby_landings.h"
#include "ui/workspace/workspace_icons.h"

namespace ui::workspace::forwarding {
namespace {

// The least width and height left for the framed piles.
constexpr double kLeastRoom = 44;
// Room kept between a control and a marker.
constexpr double kControlGap = 4;

// Logs on the load take precedence: with 3 on the load and 2 free the count is 3, and with none on
// the load and 5 free it is 5.
std::int64_t countedLogs(const services::ReviewPile& pile) {
  return static_cast<std::int64_t>(pile.onLoad.empty() ? pile.free.size() : pile.onLoad.size());
}

// A row of `count` discs centred on `centre`.
QRectF rowAround(const QPointF& centre, std::size_t count) {
  const double width = ReviewDisc::kSize * static_cast<double>(count);
  return QRectF(centre.x() - width / 2, centre.y() - ReviewDisc::kSize / 2, width, ReviewDisc::kSize);
}

// One taken pile is enough to give the whole marker the treatment of a taken one, its untaken
// discs included.
bool anyTaken(const std::vector<ReviewDisc>& discs) {
  return std::any_of(discs.begin(), discs.end(), [](const ReviewDisc& d) { return d.taken; });
}

}  // namespace

// Left, top, right, bottom: the bottom leaves room for the bar.
const QMarginsF LoadReviewLayer::kFrameInsets(56, 96, 56, 190);

void ReviewDisc::paint(QPainter& painter, const QRectF& square) const {
  // The outline is 2.5 wide and centred on the circle's edge, so 1.25 of it lies outside; the
  // inset keeps it within the square and apart from the neighbouring disc.
  const QRectF circle = square.adjusted(3, 3, -3, -3);
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  if (taken) {
    painter.setBrush(colour);
    painter.setPen(QPen(Qt::white, 2.5));
    painter.drawEllipse(circle);
    const QPixmap check = ui::workspace::icons::check(Qt::black).pixmap(22, 22);
    painter.drawPixmap(QPointF(square.center().x() - 11, square.center().y() - 11), check);
  } else {
    painter.setBrush(QColor(0, 0, 0, qRound(255 * 0.35)));
    painter.setPen(QPen(colour, 2.5));
    painter.drawEllipse(circle);
    QFont font = painter.font();
    font.setPointSizeF(12);
    font.setBold(true);
    painter.setFont(font);
    const QString text = QString::number(logCount);
    painter.setPen(QColor(0, 0, 0, 200));
    // Dark copies of the number, shifted around its place, form a shadow that keeps it legible on
    // a bright map. The white one must be drawn last to lie on top.
    for (const QPointF shift : {QPointF(1, 1), QPointF(-1, 1), QPointF(1, -1), QPointF(0, 1.5)}) {
      painter.drawText(circle.translated(shift), Qt::AlignCenter, text);
    }
    painter.setPen(Qt::white);
    painter.drawText(circle, Qt::AlignCenter, text);
  }
  painter.restore();
}

LoadReviewLayer::LoadReviewLayer(services::LoadReview& review, std::vector<shared_kernel::LatLng> track,
                                 std::map<std::string, std::uint32_t> colours, QObject* parent)
    : forestry_map::Layer(parent),
      _review(&review),
      _track(std::move(track)),
      _trackLine({_track}),
      _colours(std::move(colours)) {
  // The markers are rebuilt before the repaint is asked for, since painting reads them and not the
  // review. _trackLine above is made from _track, so _track has to be declared first in the class:
  // members are initialised in declaration order.
  connect(&review, &services::LoadReview::changed, this, [this] {
    rebuild();
    requestRepaint();
  });
  rebuild();
}

std::optional<forestry_map::LatLngBounds> LoadReviewLayer::boundsOf(const services::LoadReview& review,
                                                                    const std::vector<shared_kernel::LatLng>& track) {
  std::vector<shared_kernel::LatLng> points = track;
  for (const auto& pile : review.piles()) {
    // Piles that are not taken do not widen the frame and may end up outside it.
    if (review.isTaken(pile)) points.push_back(pile.pile.position);
  }
  return forestry_map::LatLngBounds::around(points);
}

void LoadReviewLayer::rebuild() {
  _markers.clear();
  // The cached placement holds indices into _markers and depends on which piles are taken, so it
  // must go together with the markers.
  _placed.reset();
  if (!_review) return;
  for (const auto& pile : _review->piles()) {
    // Piles share a marker only if their positions are exactly equal. Markers keep the order in
    // which their positions first appear, which later decides who gives way to whom.
    auto at = std::find_if(_markers.begin(), _markers.end(),
                           [&](const Marker& m) { return m.position == pile.pile.position; });
    if (at == _markers.end()) {
      _markers.push_back({pile.pile.position, {}});
      // push_back may move the vector's storage, so the iterator is taken afresh.
      at = std::prev(_markers.end());
    }
    const auto colour = _colours.find(pile.pile.assortment.key);
    // The disc points at the review's own pile and does not copy it, so the markers are good only
    // until the list of piles changes.
    at->discs.push_back({&pile, _review->isTaken(pile),
                         QColor::fromRgba(colour == _colours.end() ? kAmber : colour->second), countedLogs(pile)});
  }
}

QRectF LoadReviewLayer::markerBox(const Marker& marker, const forestry_map::Camera& camera) const {
  // Looks the marker up by address, so it has to be an element of _markers; a copy is not found. A
  // copy, like a marker that is not placed, gets the plain row around its position.
  const auto at = std::find_if(_markers.begin(), _markers.end(), [&marker](const Marker& m) { return &m == &marker; });
  QRectF box;
  if (at != _markers.end()) {
    const auto index = static_cast<std::size_t>(at - _markers.begin());
    for (const auto& placed : placement(camera).discs) {
      // Inside a joined block the discs stand in pile order, so this union can also enclose discs
      // of other markers.
      if (placed.marker == index) box |= placed.square;
    }
  }
  return box.isNull() ? rowAround(camera.project(marker.position), marker.discs.size()) : box;
}

std::vector<std::size_t> LoadReviewLayer::shownMarkers(const forestry_map::Camera& camera) const {
  return placement(camera).shown;
}

const LoadReviewLayer::Placement& LoadReviewLayer::placement(const forestry_map::Camera& camera) const {
  // One placement is kept, for the last camera asked about. The returned reference is valid until
  // a call with a different camera or a rebuild.
  if (!_placed || !(_placed->first == camera)) _placed.emplace(camera, place(camera));
  return _placed->second;
}

// Works in two rounds. Markers with a taken pile come first and are never dropped for lack of
// space: blocks that overlap are joined. The other markers then get their row only where nothing
// placed so far is in the way.
LoadReviewLayer::Placement LoadReviewLayer::place(const forestry_map::Camera& camera) const {
  const QRectF view(QPointF(0, 0), camera.viewSize());
  // Markers holding a taken pile whose discs share one block.
  struct Group {
    std::vector<std::size_t> markers;
    std::vector<std::pair<std::size_t, std::size_t>> discs;  // marker, disc; in pile order
    std::size_t columns = 1;
    QRectF box;
  };
  // One row when it fits the view's width, else a block about as wide as
  // high; centred on the discs' mean position and pushed into the view when
  // it reaches into it.
  auto layOut = [&](Group& group) {
    group.discs.clear();
    QPointF sum;
    // The sum takes a position once for each of its discs, so a position with three discs pulls
    // the block's centre three times as strongly as one with a single disc.
    for (const std::size_t m : group.markers) {
      const QPointF at = camera.project(_markers[m].position);
      for (std::size_t d = 0; d < _markers[m].discs.size(); ++d) {
        group.discs.emplace_back(m, d);
        sum += at;
      }
    }
    std::sort(group.discs.begin(), group.discs.end(), [this](const auto& a, const auto& b) {
      // Compares addresses, which gives pile order because the discs point into the review's list;
      // it relies on the piles lying one after another in memory.
      return std::less<>()(_markers[a.first].discs[a.second].pile, _markers[b.first].discs[b.second].pile);
    });
    const std::size_t count = group.discs.size();
    // At least one column, even in a view narrower than a disc. Without a view size there is
    // nothing to fit into, and everything goes in one row.
    const auto fit = camera.hasSize()
                         ? std::max<std::size_t>(1, static_cast<std::size_t>(view.width() / ReviewDisc::kSize))
                         : count;
    // With 10 discs and room for 8, the root rounds up to 4 columns, giving 3 rows; with room for
    // only 3, it is 3 columns and 4 rows.
    group.columns = count <= fit ? count
                                 : std::min(fit, static_cast<std::size_t>(std::ceil(std::sqrt(static_cast<double>(count)))));
    const auto rows = (count + group.columns - 1) / group.columns;
    const QSizeF size(ReviewDisc::kSize * static_cast<double>(group.columns),
                      ReviewDisc::kSize * static_cast<double>(rows));
    QRectF box(sum / static_cast<double>(count) - QPointF(size.width() / 2, size.height() / 2), size);
    if (box.intersects(view)) {
      // std::clamp needs its upper bound not to be below the lower one. The inner max ensures that
      // for a block larger than the view, which is then held at the left or top edge.
      box.moveLeft(std::clamp(box.left(), view.left(), std::max(view.left(), view.right() - box.width())));
      box.moveTop(std::clamp(box.top(), view.top(), std::max(view.top(), view.bottom() - box.height())));
    }
    group.box = box;
  };

  std::vector<Group> groups;
  for (std::size_t i = 0; i < _markers.size(); ++i) {
    if (!anyTaken(_markers[i].discs)) continue;
    groups.push_back({{i}, {}, 1, {}});
    layOut(groups.back());
  }
  // Groups whose blocks overlap join until none do; each keeps the place
  // of its first marker in the order.
  for (bool joined = true; joined;) {
    // The scan starts over after each join, because the joined block has a new size and place and
    // may now overlap one already passed. Every join removes a group, so the loop ends.
    joined = false;
    for (std::size_t a = 0; a < groups.size() && !joined; ++a) {
      for (std::size_t b = a + 1; b < groups.size() && !joined; ++b) {
        if (!groups[a].box.intersects(groups[b].box)) continue;
        auto& markers = groups[a].markers;
        markers.insert(markers.end(), groups[b].markers.begin(), groups[b].markers.end());
        std::sort(markers.begin(), markers.end());
        // b is greater than a, so erasing leaves groups[a] where it is and the index can be used
        // for the new layout.
        groups.erase(groups.begin() + static_cast<std::ptrdiff_t>(b));
        layOut(groups[a]);
        joined = true;
      }
    }
  }

  Placement placement;
  std::vector<QRectF> boxes;
  for (const Group& group : groups) {
    // A block wholly outside was not pushed in, so it is neither shown nor counted as occupied
    // space.
    if (!group.box.intersects(view)) continue;
    placement.shown.insert(placement.shown.end(), group.markers.begin(), group.markers.end());
    for (std::size_t k = 0; k < group.discs.size(); ++k) {
      // Fills row by row: with 4 columns, disc 5 stands in column 1 of row 1, both counted from 0.
      const QPointF corner(group.box.left() + ReviewDisc::kSize * static_cast<double>(k % group.columns),
                           group.box.top() + ReviewDisc::kSize * static_cast<double>(k / group.columns));
      placement.discs.push_back(
          {group.discs[k].first, group.discs[k].second, QRectF(corner, QSizeF(ReviewDisc::kSize, ReviewDisc::kSize))});
    }
    boxes.push_back(group.box);
  }
  for (std::size_t i = 0; i < _markers.size(); ++i) {
    const auto& discs = _markers[i].discs;
    if (anyTaken(discs)) continue;
    const QRectF box = rowAround(camera.project(_markers[i].position), discs.size());
    if (!box.intersects(view)) continue;
    // The whole marker is left out, not single discs, and it then takes no taps either. Among
    // untaken markers the earlier one wins. Zooming in spreads the positions and can bring it
    // back.
    if (std::any_of(boxes.begin(), boxes.end(), [&box](const QRectF& b) { return b.intersects(box); })) continue;
    placement.shown.push_back(i);
    for (std::size_t d = 0; d < discs.size(); ++d) {
      placement.discs.push_back({i, d,
                                 QRectF(box.left() + ReviewDisc::kSize * static_cast<double>(d), box.top(),
                                        ReviewDisc::kSize, ReviewDisc::kSize)});
    }
    boxes.push_back(box);
  }
  return placement;
}

void LoadReviewLayer::paint(QPainter& painter, const forestry_map::Camera& camera) {
  // A track of one point is not drawn.
  _trackLine.paint(painter, camera);
  for (const auto& placed : placement(camera).discs) {
    _markers[placed.marker].discs[placed.disc].paint(painter, placed.square);
  }
  if (!_framed) {
    // Set before the call is queued, so further paints do not queue it again. The call itself
    // waits for the event loop, since moving the camera in the middle of a paint would change what
    // is being painted.
    _framed = true;
    QMetaObject::invokeMethod(this, [this] { frameLoad(); }, Qt::QueuedConnection);
  }
}

void LoadReviewLayer::frameLoad() {
  if (!_map || !_review || !isVisible()) return;
  const auto layers = _map->layers();
  // The queued call runs later, when the layer may have left the map or the map may be hidden, so
  // all conditions are tested here.
  if (std::find(layers.begin(), layers.end(), this) == layers.end() || !_map->isVisible()) return;
  const auto bounds = boundsOf(*_review, _track);
  if (!bounds) return;
  auto& controller = _map->controller();
  // A single point has no extent from which a zoom could be fitted.
  if (bounds->north == bounds->south && bounds->east == bounds->west) {
    controller.moveTo({bounds->north, bounds->east});
    return;
  }
  const std::vector<QRectF> covered = _keepClear ? _keepClear() : std::vector<QRectF>{};
  std::size_t widest = 1;
  for (const auto& marker : _markers) widest = std::max(widest, marker.discs.size());
  // A first guess at how far discs reach from their position: half the widest row to either side.
  // With three discs that is one and a half disc widths plus the gap of 4.
  QSizeF reach(ReviewDisc::kSize * static_cast<double>(widest) / 2 + kControlGap,
               ReviewDisc::kSize / 2 + kControlGap);
  // The controller's camera stays untouched until the end, so each call starts from the same view
  // and only `reach` differs.
  auto fit = [&] {
    const QMarginsF insets = frameInsets(controller.camera(), *bounds, covered, reach);
    const forestry_map::Camera fitted = controller.camera().fitted(*bounds, insets);
    return fitted.zoom() > kMaxFrameZoom ? fitted.withZoom(kMaxFrameZoom) : fitted;
  };
  forestry_map::Camera fitted = fit();
  // Joined discs reach further from their piles than a position's own row:
  // framed again with their reach, a few times at most, as the new zoom
  // may join them otherwise.
  for (int pass = 0; pass < 3; ++pass) {
    const QSizeF joined = takenReach(fitted) + QSizeF(kControlGap, kControlGap);
    if (joined.width() <= reach.width() && joined.height() <= reach.height()) break;
    // The reach only grows from pass to pass, so a pass cannot undo the room an earlier one made.
    reach = reach.expandedTo(joined);
    fitted = fit();
  }
  controller.setCamera(fitted);
}

QSizeF LoadReviewLayer::takenReach(const forestry_map::Camera& camera) const {
  // A default QSizeF is -1 by -1. If no taken marker is placed it comes back so, and with the gap
  // added gives 3, less than the first guess, which ends the passes in frameLoad.
  QSizeF reach;
  for (const auto& placed : placement(camera).discs) {
    const auto& marker = _markers[placed.marker];
    if (!anyTaken(marker.discs)) continue;
    const QPointF at = camera.project(marker.position);
    reach = reach.expandedTo(QSizeF(std::max(at.x() - placed.square.left(), placed.square.right() - at.x()),
                                    std::max(at.y() - placed.square.top(), placed.square.bottom() - at.y())));
  }
  return reach;
}

// The function is called when the framing runs, so it reports the covered areas as they are then,
// not as they were when it was set.
void LoadReviewLayer::setKeepClear(KeepClear keepClear) { _keepClear = std::move(keepClear); }

QMarginsF LoadReviewLayer::frameInsets(const forestry_map::Camera& camera, const forestry_map::LatLngBounds& bounds,
                                       const std::vector<QRectF>& covered, const QSizeF& reach) {
  const QRectF view(QPointF(0, 0), camera.viewSize());
  auto room = [&view](const QMarginsF& insets) { return view.marginsRemoved(insets); };
  QMarginsF insets = kFrameInsets;
  // Covers are dealt with one by one, each building on the insets left by those before, so their
  // order can affect the result.
  for (const QRectF& cover : covered) {
    // Where no marker centre may lie.
    const QRectF kept = cover.adjusted(-reach.width(), -reach.height(), reach.width(), reach.height());
    if (!kept.intersects(room(insets))) continue;
    // One candidate for each side the room could retreat from. In a view 1000 wide, a kept area
    // from 800 on makes the right inset 200. The max means insets never shrink below what is
    // already set.
    const QMarginsF sides[] = {
        {std::max(insets.left(), kept.right()), insets.top(), insets.right(), insets.bottom()},
        {insets.left(), std::max(insets.top(), kept.bottom()), insets.right(), insets.bottom()},
        {insets.left(), insets.top(), std::max(insets.right(), view.right() - kept.left()), insets.bottom()},
        {insets.left(), insets.top(), insets.right(), std::max(insets.bottom(), view.bottom() - kept.top())},
    };
    std::optional<QMarginsF> best;
    double bestZoom = 0;
    for (const auto& side : sides) {
      const QRectF left = room(side);
      if (left.width() < kLeastRoom || left.height() < kLeastRoom) continue;
      // Capped like the final camera, so a side gains nothing from a zoom that would not be used.
      // On a tie the earlier candidate stays, in the order left, top, right, bottom.
      const double zoom = std::min(camera.fitted(bounds, side).zoom(), kMaxFrameZoom);
      if (!best || zoom > bestZoom) {
        best = side;
        bestZoom = zoom;
      }
    }
    // If no side leaves enough room, the insets stay as they were and this cover is disregarded.
    if (best) insets = *best;
  }
  return insets;
}

std::optional<std::pair<std::size_t, std::size_t>> LoadReviewLayer::discAt(const QPointF& position,
                                                                           const forestry_map::Camera& camera) const {
  const auto& discs = placement(camera).discs;
  // Backwards through the paint order, so the disc painted last wins, also on an edge shared by
  // two squares. The whole square counts, not just the circle.
  for (auto at = discs.rbegin(); at != discs.rend(); ++at) {
    if (at->square.contains(position)) return std::pair(at->marker, at->disc);
  }
  return std::nullopt;
}

bool LoadReviewLayer::hitTest(const QPointF& position, const forestry_map::Camera& camera) const {
  return discAt(position, camera).has_value();
}

bool LoadReviewLayer::tap(const forestry_map::MapPointerEvent& event, const forestry_map::Camera& camera) {
  if (event.button != Qt::LeftButton || !_review) return false;
  const auto hit = discAt(event.position, camera);
  if (!hit) return false;
  // The toggle can emit changed and so rebuild the markers during this call. The pile passed
  // belongs to the review and survives that, but `hit` must not be used afterwards.
  _review->toggle(*_markers[hit->first].discs[hit->second].pile);
  return true;
}

std::optional<Qt::CursorShape> LoadReviewLayer::cursor(const QPointF& position,
                                                       const forestry_map::Camera& camera) const {
  if (hitTest(position, camera)) return Qt::PointingHandCursor;
  return std::nullopt;
}

// The pointer is held only while the layer is attached; frameLoad does nothing without it.
void LoadReviewLayer::attached(forestry_map::MapWidget& map) { _map = &map; }
void LoadReviewLayer::detached(forestry_map::MapWidget&) { _map = nullptr; }

// ---------------------------------------------------------------- bar

LoadReviewBar::LoadReviewBar(services::LoadReview& review, std::function<void()> confirm,
                             std::function<void()> cancel, QWidget* parent)
    : QFrame(parent), _review(&review) {
  setObjectName("loadReviewBar");
  setAttribute(Qt::WA_StyledBackground);
  setStyleSheet(QStringLiteral("#loadReviewBar { background: rgba(34, 34, 34, 230); border-radius: 12px; }"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(16, 12, 16, 12);
  column->setSpacing(8);
  _hint = new QLabel;
  _hint->setWordWrap(true);
  _hint->setAlignment(Qt::AlignCenter);
  _hint->setStyleSheet(QStringLiteral("color: white;"));
  _summary = new QLabel;
  _summary->setAlignment(Qt::AlignCenter);
  _summary->setStyleSheet(QStringLiteral("color: white; font-weight: bold;"));
  column->addWidget(_hint);
  column->addWidget(_summary);
  auto* row = new QHBoxLayout;
  row->addStretch(1);
  // Both buttons get their text in render(), so that a change of language reaches them.
  _cancel = barButton(ui::workspace::icons::close(Qt::white), QString(), false);
  _done = barButton(ui::workspace::icons::check(Qt::black), QString(), true);
  row->addWidget(_cancel);
  row->addWidget(_done);
  row->addStretch(1);
  column->addLayout(row);
  // The callbacks move into the connections and live as long as those; either may be empty.
  connect(_cancel, &QPushButton::clicked, this, [cancel = std::move(cancel)] {
    if (cancel) cancel();
  });
  connect(_done, &QPushButton::clicked, this, [confirm = std::move(confirm)] {
    if (confirm) confirm();
  });
  connect(&review, &services::LoadReview::changed, this, [this] { render(); });
  i18n::relabelOnLanguageChange(this, [this] { render(); });
}

QSize LoadReviewBar::sizeHint() const {
  // The minimum is applied last and so beats the maximum. The preferred width gives way to content
  // that needs more, but not beyond the maximum.
  const int width = std::max(std::min(std::max(kPreferredWidth, minimumSizeHint().width()), maximumWidth()),
                             minimumWidth());
  // The hint wraps, so the height has to be asked for at the chosen width; a height worked out for
  // another width could cut lines off or leave a gap.
  return {width, hasHeightForWidth() ? heightForWidth(width) : QFrame::sizeHint().height()};
}

void LoadReviewBar::render() {
  // The hint is shown whole, wrapped at the bar's width: it says what a tap
  // does, and a tooltip is out of reach in the cab.
  _hint->setText(i18n::t("forwarding.reviewHint"));
  _cancel->setText(i18n::t("common.cancel"));
  _done->setText(i18n::t("forwarding.reviewDone"));
  // If the review is gone, the summary keeps its last text while the other labels still follow the
  // language.
  if (_review) {
    _summary->setText(i18n::tn("forwarding.reviewSummary", _review->logCount(),
                               {_review->pileCount(), oneDecimal(_review->volumeM3())}));
  }
}

}  // namespace ui::workspace::forwarding
