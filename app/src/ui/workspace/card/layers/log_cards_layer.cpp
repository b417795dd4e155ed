/*
 * Places a card for each log beside its anchor on the screen, paints the cards with leader lines
 * and answers the pointer over them. placedFor projects the anchors, runs arrange and keeps the
 * result, which painting, hit tests and tooltips share. New inputs go through setInputs, which may
 * have missing card bodies drawn on a worker before show swaps the inputs in and asks to repaint
 * what changed. Paint then takes each body from the kept pictures or draws it. Counters tell which
 * worker results and which arrangement are still current.
 */
#include "ui/workspace/card/layers/log_cards_layer.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include <QPainter>
#include <QStringList>

#include "forestry_map/forest/svg_icon.h"
#include "forestry_map/map_widget.h"
#include "foundation/async.h"
#include "foundation/worker.h"
#include "i18n/locale_settings.h"
#include "i18n/texts.h"
#include "ui/workspace/unique_logs/findability.h"

namespace ui::workspace {
namespace {

constexpr double kHalfWidth = LogCard::kWidth / 2 + LogCardsLayer::kGap;   // 124
constexpr double kHalfHeight = LogCard::kHeight / 2 + LogCardsLayer::kGap;  // 79
// Anchors closer than this count as one place: the cards fan out.
constexpr double kCrowded = 4.0;
constexpr double kExtraStep = 12.0;
constexpr double kExtraMost = 228.0;
// In radians, about 0, 40 and 80 degrees to either side. The order matters: the first free place
// wins, so the unturned one is preferred.
constexpr double kAngles[] = {0.0, 0.7, -0.7, 1.4, -1.4};
// The step of the search for a free place over the whole area.
constexpr double kScanStep = 8.0;

QPointF turned(const QPointF& d, double angle) {
  const double c = std::cos(angle);
  const double s = std::sin(angle);
  return {d.x() * c - d.y() * s, d.x() * s + d.y() * c};
}

double lengthOf(const QPointF& v) { return std::hypot(v.x(), v.y()); }

// Rectangles that only touch do not overlap.
bool overlaps(const QRectF& a, const QRectF& b) {
  return a.left() < b.right() && b.left() < a.right() && a.top() < b.bottom() && b.top() < a.bottom();
}

// The centre goes out along the direction until the card clears the anchor by kGap on one axis,
// whichever comes first. Straight up, (0, -1), gives 79, so the bottom edge lies 79 - 61 = 18
// above the anchor; for (0.8, 0.6) the distances are 155 and about 131.7, and the smaller is
// taken. An axis with almost no movement counts as infinitely far, which avoids dividing by nearly
// zero.
QRectF candidate(const QPointF& anchor, const QPointF& direction, double extra, double angle) {
  const QPointF d = turned(direction, angle);
  const double inf = std::numeric_limits<double>::infinity();
  const double across = std::abs(d.x()) < 1e-6 ? inf : kHalfWidth / std::abs(d.x());
  const double down = std::abs(d.y()) < 1e-6 ? inf : kHalfHeight / std::abs(d.y());
  const double t = std::min(across, down) + extra;
  const QPointF centre = anchor + d * t;
  return QRectF(centre.x() - LogCard::kWidth / 2, centre.y() - LogCard::kHeight / 2, LogCard::kWidth,
                LogCard::kHeight);
}

// The card's place inside `area` nearest to `anchor` (by the leader line's
// length) that `free` accepts, looked for on a grid of the area.
std::optional<QRectF> nearestPlace(const QPointF& anchor, const QRectF& area,
                                   const std::function<bool(const QRectF&)>& free) {
  const double lastLeft = area.right() - LogCard::kWidth;
  const double lastTop = area.bottom() - LogCard::kHeight;
  std::optional<QRectF> best;
  double bestLength = std::numeric_limits<double>::infinity();
  auto consider = [&](double left, double top) {
    const QRectF rect(left, top, LogCard::kWidth, LogCard::kHeight);
    if (!free(rect)) return;
    const double length = lengthOf(LogCardsLayer::leaderEnd(anchor, rect) - anchor);
    if (length < bestLength) {
      bestLength = length;
      best = rect;
    }
  };
  // Both loops run up to one step past the last position and clamp it, so the far edge is tried
  // too: from 6 with a last left of 100 the values end 94, 100. The area must hold a card, which
  // the callers check with fitsArea; otherwise the clamp would put the card outside.
  for (double top = area.top(); top < lastTop + kScanStep; top += kScanStep) {
    for (double left = area.left(); left < lastLeft + kScanStep; left += kScanStep) {
      consider(std::min(left, lastLeft), std::min(top, lastTop));
    }
  }
  return best;
}

// `rect` moved the least into `area` (to its top-left where it is larger).
QRectF movedInto(QRectF rect, const QRectF& area) {
  rect.moveLeft(std::max(area.left(), std::min(rect.left(), area.right() - rect.width())));
  rect.moveTop(std::max(area.top(), std::min(rect.top(), area.bottom() - rect.height())));
  return rect;
}

}  // namespace

std::vector<LogCardsLayer::Spot> LogCardsLayer::arrange(const QPointF& location, const std::vector<QPointF>& anchors,
                                                        const QRectF& area, const std::vector<QRectF>& keepClear) {
  const bool bounded = area.isValid();
  const bool fitsArea = bounded && area.width() >= LogCard::kWidth && area.height() >= LogCard::kHeight;
  std::vector<Spot> spots;
  spots.reserve(anchors.size());
  // The rectangles of the cards on their own places, and their indexes.
  std::vector<QRectF> placed;
  // A joined card adds to spots but not here, so positions in placed drift from card indexes: with
  // card 1 of three joined, owners holds 0 and 2.
  std::vector<std::size_t> owners;
  placed.reserve(anchors.size());
  auto clearOfHost = [&](const QRectF& rect) {
    return std::none_of(keepClear.begin(), keepClear.end(), [&](const QRectF& other) { return overlaps(rect, other); });
  };
  auto free = [&](const QRectF& rect) {
    if (bounded && !area.contains(rect)) return false;
    return clearOfHost(rect) &&
           std::none_of(placed.begin(), placed.end(), [&](const QRectF& other) { return overlaps(rect, other); });
  };
  for (std::size_t i = 0; i < anchors.size(); ++i) {
    const QPointF anchor = anchors[i];
    const QPointF away = anchor - location;
    const double length = lengthOf(away);
    // Closer than one pixel the direction would mean little or divide by zero, so the card goes
    // straight up.
    QPointF direction = (length >= 1 || std::isnan(length)) ? away / length : QPointF(0, -1);
    int crowd = 0;
    for (std::size_t j = 0; j < i; ++j) {
      if (lengthOf(anchors[j] - anchor) < kCrowded) ++crowd;
    }
    // Each earlier anchor at the same place turns the card 60 degrees further; the seventh card
    // there is back at the first direction and relies on the search below.
    if (crowd > 0) direction = turned(direction, crowd * std::numbers::pi / 3);

    std::optional<QRectF> chosen;
    // Distance is the outer loop: the five angles are tried at one distance before the card moves
    // 12 further out, which keeps leader lines short.
    for (double extra = 0; !chosen && extra <= kExtraMost; extra += kExtraStep) {
      for (double angle : kAngles) {
        const QRectF rect = candidate(anchor, direction, extra, angle);
        if (free(rect)) {
          chosen = rect;
          break;
        }
      }
    }
    if (!chosen && fitsArea) chosen = nearestPlace(anchor, area, free);
    if (!chosen && !placed.empty()) {
      // No free place: the card joins the card nearest its anchor.
      std::size_t host = 0;
      double nearest = std::numeric_limits<double>::infinity();
      for (std::size_t k = 0; k < placed.size(); ++k) {
        const double distance = lengthOf(leaderEnd(anchor, placed[k]) - anchor);
        if (distance < nearest) {
          nearest = distance;
          host = k;
        }
      }
      // The index is the host's position in the card list, taken from owners. As joined cards are
      // not in placed, a host is never joined itself and no chains arise.
      spots.push_back({placed[host], owners[host]});
      continue;
    }
    if (!chosen && fitsArea) {
      chosen = nearestPlace(anchor, area, [&](const QRectF& rect) { return clearOfHost(rect); });
    }
    // A card without a place gets this far only while placed is empty, so the fallback beside the
    // anchor cannot cover another card; it may still cover something in keepClear.
    QRectF rect = chosen ? *chosen : candidate(anchor, direction, 0, 0);
    if (bounded) rect = movedInto(rect, area);
    placed.push_back(rect);
    owners.push_back(i);
    spots.push_back({rect, std::nullopt});
  }
  return spots;
}

std::vector<QRectF> LogCardsLayer::layOut(const QPointF& location, const std::vector<QPointF>& anchors,
                                          const QRectF& area, const std::vector<QRectF>& keepClear) {
  std::vector<QRectF> rects;
  for (const Spot& spot : arrange(location, anchors, area, keepClear)) rects.push_back(spot.rect);
  return rects;
}

QPointF LogCardsLayer::leaderEnd(const QPointF& anchor, const QRectF& rect) {
  return {std::clamp(anchor.x(), rect.left(), rect.right()), std::clamp(anchor.y(), rect.top(), rect.bottom())};
}

LogCardsLayer::LogCardsLayer(Inputs inputs, QObject* parent) : forestry_map::Layer(parent), _inputs(std::move(inputs)) {
  // The cards' texts follow the program's language.
  i18n::onLanguageChange(this, [this] {
    // A drawing under way on the worker holds the old count, so its pictures are discarded when it
    // returns; clearing the list alone would let them in afterwards.
    ++_looks;
    _pictures.clear();
    requestRepaint();
  });
}

void LogCardsLayer::setInputs(Inputs inputs) {
  // Counted up even when the inputs are shown at once, or an older drawing that finishes later
  // would put its inputs back over these.
  ++_generation;
  // With no frame on the screen to keep whole there is nothing to wait for; paint draws missing
  // bodies itself.
  if (!_painted || !isVisible() || !_map || !_map->isVisible()) {
    show(std::move(inputs));
    return;
  }
  // The bodies the new cards show that no kept picture shows.
  std::vector<Order> orders;
  for (std::size_t i = 0; i < inputs.logs.size(); ++i) {
    LogCard::Content content = contentOf(inputs, i);
    LogCard::Body body = LogCard::bodyOf(content);
    if (std::any_of(orders.begin(), orders.end(), [&](const Order& order) { return order.body == body; })) continue;
    if (std::any_of(_pictures.begin(), _pictures.end(),
                    [&](const CardPicture& p) { return p.body == body && p.image.devicePixelRatio() == _ratio; })) {
      continue;
    }
    LogCard::Look look = LogCard::lookOf(content);
    orders.push_back({std::move(body), std::move(content), std::move(look)});
  }
  if (orders.empty()) {
    show(std::move(inputs));
    return;
  }
  foundation::startDetached(drawThenShow(_generation, _looks, std::move(inputs), std::move(orders), _ratio),
                            "log cards");
}

// The parameters are taken by value, as they must outlive the caller while the coroutine waits.
// The layer may be deleted meanwhile, so no member is touched after the wait until self has been
// checked.
QCoro::Task<> LogCardsLayer::drawThenShow(int generation, int looks, Inputs inputs, std::vector<Order> orders,
                                          qreal ratio) {
  QPointer<LogCardsLayer> self(this);
  auto drawing = foundation::onWorker([orders = std::move(orders), ratio]() {
    std::vector<CardPicture> pictures;
    pictures.reserve(orders.size());
    for (const Order& order : orders) pictures.push_back({order.body, drawBody(order.content, order.look, ratio)});
    return pictures;
  });
  std::vector<CardPicture> pictures = co_await std::move(drawing);
  if (!self) co_return;
  // Checked apart from the generation: a picture drawn for outdated inputs can still serve newer
  // ones, since pictureOf looks it up by body and ratio.
  if (looks == _looks) {
    for (auto& picture : pictures) _pictures.push_back(std::move(picture));
  }
  // Newer inputs wait for their own bodies.
  if (generation != _generation) co_return;
  show(std::move(inputs));
}

void LogCardsLayer::show(Inputs inputs) {
  _inputs = std::move(inputs);
  // Must come before drawnFor below: with the old count placedFor could return the arrangement of
  // the cards before.
  ++_shown;
  // Only the pictures the cards shown may use are kept (the map may not
  // paint for a while).
  if (!_pictures.empty()) {
    std::vector<LogCard::Body> bodies;
    for (std::size_t i = 0; i < _inputs.logs.size(); ++i) bodies.push_back(LogCard::bodyOf(contentOf(i)));
    std::erase_if(_pictures, [&](const CardPicture& picture) {
      return std::find(bodies.begin(), bodies.end(), picture.body) == bodies.end();
    });
  }
  if (!_painted) {
    requestRepaint();
    return;
  }
  auto now = drawnFor(*_painted);
  QRegion area;
  // Runs to the longer list so that added and removed cards count too: going from three cards to
  // two, the third gives only its old box. A moved card gives both boxes, one to clear and one to
  // draw.
  for (std::size_t i = 0; i < std::max(now.size(), _drawn.size()); ++i) {
    const Drawn* before = i < _drawn.size() ? &_drawn[i] : nullptr;
    const Drawn* after = i < now.size() ? &now[i] : nullptr;
    if (before && after && before->looksAs(*after)) continue;
    if (before) area += boxOf(before->placed).toAlignedRect();
    if (after) area += boxOf(after->placed).toAlignedRect();
  }
  // _drawn is left alone, as the screen still shows the last paint; a second change before the
  // next paint is again compared with what is visible.
  _announced = std::move(now);
  // Every card as it stands: the screen stays as it is.
  if (area.isEmpty()) return;
  requestRepaint(area);
}

std::vector<LogCardsLayer::Drawn> LogCardsLayer::drawnFor(const forestry_map::Camera& camera) const {
  const auto& cards = placedFor(camera);
  std::vector<Drawn> drawn;
  drawn.reserve(cards.size());
  for (std::size_t i = 0; i < cards.size(); ++i) {
    LogCard::Content content = contentOf(i);
    // Taken before the joined numbers are added, so a card joining this one needs no new picture;
    // looksAs compares those numbers separately.
    LogCard::Body body = LogCard::bodyOf(content);
    QString headline = LogCard::headline(content);
    drawn.push_back({cards[i], std::move(content), std::move(body), std::move(headline)});
  }
  // Each joined card's number on the card it joined.
  for (std::size_t i = 0; i < cards.size(); ++i) {
    if (const auto host = cards[i].joinedTo) {
      drawn[*host].content.joined.push_back({drawn[i].content.number, findabilityColor(_inputs.logs[i]).rgba()});
    }
  }
  return drawn;
}

QRectF LogCardsLayer::boxOf(const Placed& card) {
  const QPointF end = leaderEnd(card.anchor, card.rect);
  const QRectF leader = QRectF(card.anchor, end).normalized();
  // A pixel round the card's picture snapped to whole pixels and round the
  // anti-aliased line.
  return (card.rect | leader).adjusted(-2, -2, 2, 2);
}

void LogCardsLayer::setKeepClear(KeepClear keepClear) {
  _keepClear = std::move(keepClear);
  requestRepaint();
}

std::vector<LogCardsLayer::Placed> LogCardsLayer::placed(const forestry_map::Camera& camera) const {
  return placedFor(camera);
}

// The reference points into _arranged and holds until a call that lays out anew, so callers finish
// with it before asking for another camera.
const std::vector<LogCardsLayer::Placed>& LogCardsLayer::placedFor(const forestry_map::Camera& camera) const {
  std::vector<QRectF> keepClear;
  QRectF area;
  if (camera.hasSize()) {
    // A view of 800 by 600 leaves 6, 6 to 794, 594. Without a size the area stays invalid and
    // arrange sets no bounds.
    area = QRectF(QPointF(0, 0), camera.viewSize()).adjusted(kMargin, kMargin, -kMargin, -kMargin);
    if (_keepClear) {
      // Asked on every call, since nothing here tells when the host's rectangles move. Each grows
      // by the margin, and as touching is no overlap, a card can stand exactly 6 away.
      for (const QRectF& rect : _keepClear()) keepClear.push_back(rect.adjusted(-kMargin, -kMargin, kMargin, kMargin));
    }
  }
  if (_arranged && _arranged->shown == _shown && _arranged->camera == camera && _arranged->keepClear == keepClear) {
    return _arranged->cards;
  }
  if (_inputs.logs.empty()) {
    _arranged = Arranged{camera, _shown, std::move(keepClear), {}};
    return _arranged->cards;
  }
  const QPointF location = camera.project(_inputs.location);
  std::vector<QPointF> anchors;
  anchors.reserve(_inputs.logs.size());
  for (const auto& log : _inputs.logs) anchors.push_back(camera.project(_inputs.place ? _inputs.place(log) : log.position));
  const auto spots = arrange(location, anchors, area, keepClear);
  std::vector<Placed> cards;
  cards.reserve(spots.size());
  for (std::size_t i = 0; i < spots.size(); ++i) cards.push_back({anchors[i], spots[i].rect, spots[i].joinedTo});
  _arranged = Arranged{camera, _shown, std::move(keepClear), std::move(cards)};
  return _arranged->cards;
}

std::optional<std::size_t> LogCardsLayer::cardAt(const QPointF& position, const forestry_map::Camera& camera) const {
  const auto& cards = placedFor(camera);
  // Goes backwards, so on an edge shared by two cards the later one wins. Joined cards are skipped
  // because their rectangle is the host's, which answers for them.
  for (std::size_t i = cards.size(); i-- > 0;) {
    if (!cards[i].joinedTo && cards[i].rect.contains(position)) return i;
  }
  return std::nullopt;
}

void LogCardsLayer::cameraChanged(const forestry_map::Camera& camera) {
  // Worked out ahead of the frame that paints them.
  if (isVisible() && camera.hasSize()) placedFor(camera);
}

LogCard::Content LogCardsLayer::contentOf(const Inputs& inputs, std::size_t index) {
  LogCard::Content content;
  content.log = inputs.logs[index];
  content.number = static_cast<int>(index) + 1;
  content.held = LogCard::isHeld(content.log, inputs.held);
  if (inputs.metresToPile) content.metresToPile = inputs.metresToPile(content.log);
  return content;
}

void LogCardsLayer::paint(QPainter& painter, const forestry_map::Camera& camera) {
  auto drawn = drawnFor(camera);
  const auto looksAsAnnounced = [&] {
    return _announced->size() == drawn.size() &&
           std::equal(drawn.begin(), drawn.end(), _announced->begin(),
                      [](const Drawn& a, const Drawn& b) { return a.looksAs(b); });
  };
  // Compares with the camera of the frame before, so this stands ahead of the assignment to
  // _painted. The request is queued so that it comes once this paint is over.
  if (_announced && _painted == camera && !looksAsAnnounced()) {
    // Laid out otherwise than the area announced: the cards may now stand
    // where this paint does not reach.
    QMetaObject::invokeMethod(this, [this] { requestRepaint(); }, Qt::QueuedConnection);
  }
  _announced.reset();
  _painted = camera;
  _drawn = std::move(drawn);
  const auto& cards = _drawn;
  if (cards.empty()) return;
  // A frame that changes only part of the map (the machine's marker moved)
  // leaves the cards outside it as they are on the screen: they are not
  // drawn there, though their pictures are kept.
  const QRectF reach = painter.hasClipping() ? painter.clipBoundingRect() : QRectF();
  const auto outside = [&reach](const Drawn& card) { return !reach.isNull() && !boxOf(card.placed).intersects(reach); };
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  QColor line(Qt::white);
  line.setAlphaF(static_cast<float>(kLeaderOpacity));
  painter.setPen(QPen(line, 1.0));
  for (const auto& card : cards) {
    if (!outside(card)) painter.drawLine(card.placed.anchor, leaderEnd(card.placed.anchor, card.placed.rect));
  }
  painter.restore();
  // Each card's body from its picture, on whole device pixels, and its
  // headline over it.
  const qreal ratio = forestry_map::paintRatio(painter);
  _ratio = ratio;
  _drawnPictures.reserve(cards.size());
  for (std::size_t i = 0; i < cards.size(); ++i) {
    // A joined card shows on the card it joined.
    if (cards[i].placed.joinedTo) continue;
    const QPointF at = cards[i].placed.rect.topLeft();
    // At a ratio of 1.5 a left edge of 100.4 is 150.6 device pixels, rounded to 151 and so about
    // 100.67; off the pixel grid the picture could blur.
    const QPointF snapped(std::round(at.x() * ratio) / ratio, std::round(at.y() * ratio) / ratio);
    // Called before the test for outside: it moves the picture to _drawnPictures, and a card
    // skipped without that would lose its picture in the swap below.
    const QImage& picture = pictureOf(cards[i], ratio);
    if (outside(cards[i])) continue;
    painter.save();
    painter.translate(snapped);
    forestry_map::copyInBands(painter, QRectF(QPointF(0, 0), picture.deviceIndependentSize()).toAlignedRect(),
                              picture);
    painter.restore();
    LogCard::paintHeadline(painter, snapped, cards[i].content);
  }
  // Only the pictures of the cards shown are kept.
  _pictures.swap(_drawnPictures);
  // After the swap this holds what no card of the frame used, so clearing it drops those pictures.
  _drawnPictures.clear();
}

const QImage& LogCardsLayer::pictureOf(const Drawn& card, qreal ratio) {
  // The body shows neither the metres to the pile nor the distance from the
  // finder's centre: a picture serves while the body stays the same.
  auto kept = std::find_if(_pictures.begin(), _pictures.end(), [&](const CardPicture& p) {
    return p.body == card.body && p.image.devicePixelRatio() == ratio;
  });
  if (kept != _pictures.end()) {
    _drawnPictures.push_back(std::move(*kept));
    _pictures.erase(kept);
    return _drawnPictures.back().image;
  }
  _drawnPictures.push_back({card.body, drawBody(card.content, LogCard::lookOf(card.content), ratio)});
  return _drawnPictures.back().image;
}

QImage LogCardsLayer::drawBody(const LogCard::Content& content, const LogCard::Look& look, qreal ratio) {
  // Rounded up so that no part of a pixel is cut off: at a ratio of 1.25 the size is 265 by 153,
  // the height coming from 152.5.
  QImage image(static_cast<int>(std::ceil(LogCard::kWidth * ratio)),
               static_cast<int>(std::ceil(LogCard::kHeight * ratio)), QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(ratio);
  image.fill(Qt::transparent);
  QPainter body(&image);
  LogCard::paintBody(body, QPointF(0, 0), content, look);
  body.end();
  return image;
}

void LogCardsLayer::attached(forestry_map::MapWidget& map) { _map = &map; }

void LogCardsLayer::detached(forestry_map::MapWidget&) { _map = nullptr; }

bool LogCardsLayer::hitTest(const QPointF& position, const forestry_map::Camera& camera) const {
  return cardAt(position, camera).has_value();
}

bool LogCardsLayer::tap(const forestry_map::MapPointerEvent& event, const forestry_map::Camera& camera) {
  if (event.button != Qt::LeftButton) return false;
  const auto index = cardAt(event.position, camera);
  if (!index) return false;
  // The callback may feed this layer new cards: hand it a copy.
  const auto log = _inputs.logs[*index];
  // The function is copied as well, since new inputs set from inside it could destroy the one
  // being run.
  const auto tap = _inputs.tap;
  if (tap) tap(log);
  return true;
}

std::optional<QString> LogCardsLayer::toolTip(const QPointF& position, const forestry_map::Camera& camera) const {
  const auto index = cardAt(position, camera);
  if (!index) return std::nullopt;
  const auto& cards = placedFor(camera);
  // The card hit is a host or stands alone, as cardAt skips joined ones. If card 5 joined card 2,
  // the lines start with 2 and 5.
  std::vector<std::size_t> shown{*index};
  for (std::size_t i = 0; i < cards.size(); ++i) {
    if (cards[i].joinedTo == index) shown.push_back(i);
  }
  if (shown.size() == 1) return findability::standoutText(_inputs.logs[*index]);
  // A card with others joined names each by its number.
  QStringList lines;
  for (std::size_t i : shown) {
    lines << QString::number(i + 1) + QStringLiteral(": ") + findability::standoutText(_inputs.logs[i]);
  }
  return lines.join(QLatin1Char('\n'));
}

std::optional<Qt::CursorShape> LogCardsLayer::cursor(const QPointF& position,
                                                     const forestry_map::Camera& camera) const {
  if (hitTest(position, camera)) return Qt::PointingHandCursor;
  return std::nullopt;
}

}  // namespace ui::workspace
