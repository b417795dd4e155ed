#include "forestry_map/forest/markings_layer.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <unordered_map>
#include <unordered_set>

#include <QFontMetricsF>
#include <QGlyphRun>
#include <QGuiApplication>
#include <QPainter>
#include <QTextLayout>

#include "forestry_map/forest/svg_icon.h"
#include "forestry_map/picture_memory.h"

namespace forestry_map {

namespace {

constexpr double kTagSize = 40;
constexpr double kTagTurn = -135;
// The tag turns about its centre moved this far to the left.
constexpr double kTurnShift = -2;
// The text's bottom edge above the marker's bottom.
constexpr double kTextLift = 13;
constexpr int kTextPixelSize = 11;
// The picture of a marker reaches this far beyond its box on every side
// (the turned tag is wider and taller than the box).
constexpr double kOverhang = 16;

QFont tagFont() {
  QFont f = QGuiApplication::font();
  f.setPixelSize(kTextPixelSize);
  f.setWeight(QFont::Bold);
  return f;
}

// The tag in the marker colour over a black outline: four black copies
// moved by one pixel diagonally, softened by a blur of one pixel.
QImage outlinedTag(const QColor& colour, qreal ratio) {
  const QImage body = tintedSvg(kPriceTagIcon, {kTagSize, kTagSize}, colour, ratio);
  QImage shadow = tintedSvg(kPriceTagIcon, {kTagSize, kTagSize}, Qt::black, ratio);
  if (body.isNull() || shadow.isNull()) return {};
  const int pad = static_cast<int>(std::ceil(2 * ratio));
  QImage out(body.width() + 2 * pad, body.height() + 2 * pad, QImage::Format_ARGB32_Premultiplied);
  out.fill(Qt::transparent);
  {
    QImage outline(out.size(), QImage::Format_ARGB32_Premultiplied);
    outline.fill(Qt::transparent);
    QPainter painter(&outline);
    shadow.setDevicePixelRatio(1);
    const int step = static_cast<int>(std::lround(ratio));
    for (const QPoint d : {QPoint(1, 1), QPoint(-1, -1), QPoint(1, -1), QPoint(-1, 1)}) {
      painter.drawImage(QPoint(pad, pad) + d * step, shadow);
    }
    painter.end();
    // A 3 x 3 box blur of the alpha (the outline is black).
    QImage blurred(outline.size(), QImage::Format_ARGB32_Premultiplied);
    blurred.fill(Qt::transparent);
    const int w = outline.width();
    const int h = outline.height();
    for (int y = 0; y < h; ++y) {
      auto* dst = reinterpret_cast<QRgb*>(blurred.scanLine(y));
      for (int x = 0; x < w; ++x) {
        int sum = 0;
        for (int yy = std::max(0, y - 1); yy <= std::min(h - 1, y + 1); ++yy) {
          const auto* src = reinterpret_cast<const QRgb*>(outline.constScanLine(yy));
          for (int xx = std::max(0, x - 1); xx <= std::min(w - 1, x + 1); ++xx) sum += qAlpha(src[xx]);
        }
        dst[x] = qRgba(0, 0, 0, std::min(255, sum / 9 * 2));
      }
    }
    QPainter painter2(&out);
    painter2.drawImage(0, 0, blurred);
    QImage plainBody = body;
    plainBody.setDevicePixelRatio(1);
    painter2.drawImage(pad, pad, plainBody);
  }
  out.setDevicePixelRatio(ratio);
  return out;
}

}  // namespace

// Marker pictures: the marker without its text (the turned tag in its box)
// drawn once per ratio, and each text laid out once as its glyphs and their
// places (a few hundred bytes, where a picture of the text took ten times
// that); a frame stamps the marker and draws the text's glyphs over it from
// the font's own glyph cache, as a text drawn anew would be. The texts of
// the first list are laid out when it is set, so the first frame of the map
// only stamps them; later a text is laid out when it first shows. Only the
// texts of the markers in view and a margin around it are kept (see
// MarkingsLayer::trimPictures), and never more than kMaxMarkers.
struct MarkingsLayer::Sprites {
  // Texts kept at most; beyond that a marker's text is laid out for the
  // frame alone.
  static constexpr std::size_t kMaxMarkers = MarkingsLayer::kMostPicturesKept;
  // Texts laid out when the first list is set at most; the rest when first
  // shown.
  static constexpr std::size_t kMaxPrepared = 1024;
  // Up to this many texts are kept without a look at where they lie.
  static constexpr std::size_t kKeptFreely = 128;

  struct Picture {
    QList<QGlyphRun> runs;
    // Where the text's layout goes, from the top left corner of the
    // marker's box.
    QPointF at;
    // Where its glyphs reach, from the top left corner of the marker's box.
    QRectF area;
    std::uint64_t frame = 0;  // the last frame it was stamped in
  };

  QColor colour;
  qreal ratio = 0;
  QImage blank;  // made when first needed
  Picture passing;  // a text laid out for one frame, past the bound
  std::unordered_map<QString, Picture> markers;
  std::uint64_t frame = 0;  // frames painted so far
  std::size_t keptAfterTrim = 0;
  std::size_t stamped = 0;  // markers stamped so far
  QRectF stampedArea;       // where the last ones went
  // The memory of the view pictures, kept over the view's sizes.
  PictureMemory pictures{2};
  // Where markers put under a view picture are drawn first: kept, and
  // transparent between uses (a full-view image made anew at each print
  // would touch fresh memory page by page).
  QImage below;

  // Drops the blank marker when the ratio changed (the texts' glyphs hold
  // at every ratio).
  void useRatio(qreal r) {
    if (r == ratio) return;
    ratio = r;
    blank = {};
  }

  QImage blankMarker(qreal r) const {
    const QSizeF size(MarkingsLayer::kMarkerSize.width() + 2 * kOverhang,
                      MarkingsLayer::kMarkerSize.height() + 2 * kOverhang);
    QImage image(static_cast<int>(std::ceil(size.width() * r)), static_cast<int>(std::ceil(size.height() * r)),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(r);
    image.fill(Qt::transparent);
    const QImage tag = outlinedTag(colour, r);
    if (tag.isNull()) return image;
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    const QRectF box(QPointF(kOverhang, kOverhang), MarkingsLayer::kMarkerSize);
    const QPointF pivot = box.center() + QPointF(kTurnShift, 0);
    painter.translate(pivot);
    painter.rotate(kTagTurn);
    painter.translate(-pivot);
    const QSizeF tagBox = QSizeF(tag.size()) / tag.devicePixelRatio();
    painter.drawImage(QRectF(box.center() - QPointF(tagBox.width() / 2, tagBox.height() / 2), tagBox), tag);
    painter.end();
    return image;
  }

  // The marker without its text, at the ratio last asked for.
  const QImage& blankMarker() {
    if (blank.isNull()) blank = blankMarker(ratio);
    return blank;
  }

  // The text laid out in one line, centred on the box, its baseline
  // kTextLift above the box's bottom less the font's descent.
  static Picture layOutText(const QString& text, const QFont& font, const QFontMetricsF& metrics) {
    const QRectF box(QPointF(0, 0), MarkingsLayer::kMarkerSize);
    const double width = metrics.horizontalAdvance(text);
    const double baseline = box.bottom() - kTextLift - metrics.descent();
    QTextLayout layout(text, font);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    layout.endLayout();
    if (!line.isValid()) return {};
    const QPointF at(box.center().x() - width / 2, baseline - line.ascent());
    const QRectF area(at.x() - 1, at.y() - 1, width + 2, metrics.ascent() + metrics.descent() + 2);
    return Picture{layout.glyphRuns(), at, area, 0};
  }

  // What a text kept holds: its glyphs and their places, and the parts of
  // a glyph run that every run has.
  static std::size_t bytesOf(const Picture& picture) {
    std::size_t bytes = sizeof(Picture);
    for (const QGlyphRun& run : picture.runs) {
      bytes += kRunBytes +
               static_cast<std::size_t>(run.glyphIndexes().size()) * (sizeof(quint32) + sizeof(QPointF));
    }
    return bytes;
  }
  // A glyph run's own fields and the blocks of its lists, with what the
  // heap adds to each (its font is shared with every other run).
  static constexpr std::size_t kRunBytes = 256;

  // Keeps the texts of `texts` only; before the first frame, lays out the
  // missing ones too.
  void prepare(const std::vector<QString>& texts, qreal r) {
    useRatio(r);
    const QFont f = tagFont();
    const QFontMetricsF metrics(f);
    std::unordered_map<QString, Picture> kept;
    for (const QString& text : texts) {
      if (kept.size() >= kMaxPrepared) break;
      if (kept.contains(text)) continue;
      auto old = markers.find(text);
      if (old != markers.end()) {
        kept.emplace(text, std::move(old->second));
      } else if (frame == 0) {
        kept.emplace(text, layOutText(text, f, metrics));
      }
    }
    markers = std::move(kept);
  }

  const Picture& marker(const QString& text, qreal r) {
    useRatio(r);
    auto it = markers.find(text);
    if (it != markers.end()) {
      it->second.frame = frame;
      return it->second;
    }
    const QFont f = tagFont();
    if (markers.size() >= kMaxMarkers) {
      // Those not stamped in this frame go first.
      std::erase_if(markers, [this](const auto& entry) { return entry.second.frame != frame; });
      if (markers.size() >= kMaxMarkers) {
        passing = layOutText(text, f, QFontMetricsF(f));
        return passing;
      }
    }
    Picture drawn = layOutText(text, f, QFontMetricsF(f));
    drawn.frame = frame;
    return markers.emplace(text, std::move(drawn)).first->second;
  }

  std::size_t bytesKept() const {
    std::size_t bytes = 0;
    for (const auto& [text, picture] : markers) bytes += sizeof(text) + text.capacity() * 2 + bytesOf(picture);
    return bytes;
  }

  // Drops the pictures of texts not in `wanted`.
  void keepOnly(const std::unordered_set<QString>& wanted) {
    std::erase_if(markers, [&](const auto& entry) { return !wanted.contains(entry.first); });
    keptAfterTrim = markers.size();
  }
};

MarkingsLayer::MarkingsLayer(std::vector<shared_kernel::Marking> markings, QColor colour, QObject* parent)
    : MarkerLayer({}, parent), _colour(colour), _sprites(std::make_shared<Sprites>()) {
  _sprites->colour = _colour;
  rebuild(markings);
}

MarkingsLayer::~MarkingsLayer() = default;

void MarkingsLayer::setMarkings(const std::vector<shared_kernel::Marking>& markings) {
  rebuild(markings);
}

QString MarkingsLayer::tagText(const shared_kernel::Marking& marking) {
  return QString::fromStdString(marking.markingRow2).toUpper();
}

void MarkingsLayer::rebuild(const std::vector<shared_kernel::Marking>& markings) {
  std::vector<QString> texts;
  texts.reserve(markings.size());
  for (const auto& marking : markings) texts.push_back(tagText(marking));
  // At the ratio last drawn at; before the first frame, the screens' ratio.
  const qreal ratio = _sprites->ratio > 0 ? _sprites->ratio : (qGuiApp ? qGuiApp->devicePixelRatio() : 1.0);
  _sprites->prepare(texts, ratio);
  _shown.clear();
  _shown.reserve(markings.size());
  for (std::size_t i = 0; i < markings.size(); ++i) _shown.push_back({markings[i].location, texts[i]});
  std::vector<Marker> markers;
  markers.reserve(markings.size());
  for (std::size_t i = 0; i < markings.size(); ++i) {
    Marker m;
    m.point = markings[i].location;
    m.size = kMarkerSize;
    m.anchor = {0.5, 1};
    m.turnsWithMap = false;
    m.draw = [sprites = _sprites, text = std::move(texts[i])](QPainter& painter, const QRectF& box) {
      snapToPixels(painter);
      // The text first: a new ratio drops the pictures, the blank one too.
      const Sprites::Picture& tag = sprites->marker(text, paintRatio(painter));
      const QImage& blank = sprites->blankMarker();
      const QPointF blankAt = box.topLeft() - QPointF(kOverhang, kOverhang);
      painter.drawImage(blankAt, blank);
      painter.setPen(Qt::white);
      for (const QGlyphRun& run : tag.runs) painter.drawGlyphRun(box.topLeft() + tag.at, run);
      ++sprites->stamped;
      const QTransform& t = painter.transform();
      sprites->stampedArea |= t.mapRect(QRectF(blankAt, blank.deviceIndependentSize())) |
                              t.mapRect(tag.area.translated(box.topLeft()));
    };
    markers.push_back(std::move(m));
  }
  setMarkers(std::move(markers));
}

std::size_t MarkingsLayer::picturesKept() const { return _sprites->markers.size(); }

std::size_t MarkingsLayer::pictureBytesKept() const { return _sprites->bytesKept(); }

std::size_t MarkingsLayer::markersStamped() const { return _sprites->stamped; }

void MarkingsLayer::paint(QPainter& painter, const Camera& camera) {
  ++_sprites->frame;
  const ViewPicture* view = viewPicture(camera, paintRatio(painter));
  if (!view) return;
  const QRectF used = view->used & QRectF(QPointF(0, 0), camera.viewSize());
  if (used.isEmpty()) return;
  // The part stamped on, pixel for pixel.
  const qreal ratio = view->image.devicePixelRatio();
  const QRect source = QRectF(used.topLeft() * ratio, used.size() * ratio).toAlignedRect() & view->image.rect();
  painter.resetTransform();
  painter.drawImage(QRectF(QPointF(source.topLeft()) / ratio, QSizeF(source.size()) / ratio), view->image,
                    QRectF(source));
}

const MarkingsLayer::ViewPicture* MarkingsLayer::viewPicture(const Camera& camera, qreal ratio) {
  const QSize pixels(static_cast<int>(std::ceil(camera.viewSize().width() * ratio)),
                     static_cast<int>(std::ceil(camera.viewSize().height() * ratio)));
  if (pixels.isEmpty() || _shown.empty()) {
    // Nothing to show: no picture held.
    _views = {};
    return nullptr;
  }
  auto fits = [&](const ViewPicture& v) {
    return v.camera == camera && v.antialiased == antialiased() && v.image.size() == pixels &&
           v.image.devicePixelRatio() == ratio;
  };
  auto found = std::find_if(_views.begin(), _views.end(), fits);
  if (found == _views.end()) {
    // The one used longest ago is drawn anew.
    found = std::min_element(_views.begin(), _views.end(),
                             [](const ViewPicture& a, const ViewPicture& b) { return a.lastFrame < b.lastFrame; });
    found->camera = camera;
    found->antialiased = antialiased();
    found->shown.clear();
  }
  ViewPicture& view = *found;
  view.lastFrame = _sprites->frame;
  if (view.shown == _shown) return &view;

  // The list as drawn with new markers after it (a print) or before it.
  const std::size_t held = view.shown.size();
  const std::size_t added = _shown.size() >= held ? _shown.size() - held : 0;
  const bool kept = held > 0 && _shown.size() >= held;
  auto heldFrom = [&](std::size_t index) {
    return std::equal(view.shown.begin(), view.shown.end(), _shown.begin() + static_cast<std::ptrdiff_t>(index));
  };
  if (kept && heldFrom(0)) {
    stamp(view, camera, held, _shown.size(), false);
  } else if (kept && heldFrom(added)) {
    stamp(view, camera, 0, added, true);
  } else {
    if (view.image.size() != pixels || view.image.devicePixelRatio() != ratio) {
      _sprites->pictures.retake(view.image, pixels, ratio);
      view.image.fill(Qt::transparent);
    } else if (!view.used.isEmpty()) {
      QPainter clear(&view.image);
      clear.setCompositionMode(QPainter::CompositionMode_Source);
      clear.fillRect(view.used.toAlignedRect().adjusted(-1, -1, 1, 1), Qt::transparent);
    }
    view.used = {};
    stamp(view, camera, 0, _shown.size(), false);
  }
  view.shown = _shown;
  trimPictures(camera);
  return &view;
}

void MarkingsLayer::stamp(ViewPicture& view, const Camera& camera, std::size_t first, std::size_t last, bool below) {
  auto& sprites = *_sprites;
  sprites.stampedArea = {};
  if (!below) {
    QPainter painter(&view.image);
    paintMarkers(painter, camera, first, last);
  } else {
    // Drawn on their own, then put under what the picture holds; the
    // part they were drawn on is cleared again.
    QImage& under = sprites.below;
    const qreal ratio = view.image.devicePixelRatio();
    if (under.size() != view.image.size() || under.devicePixelRatio() != ratio) {
      sprites.pictures.retake(under, view.image.size(), ratio);
      under.fill(Qt::transparent);
    }
    QPainter drawn(&under);
    paintMarkers(drawn, camera, first, last);
    drawn.end();
    const QRectF area = sprites.stampedArea;
    const QRect pixels =
        QRectF(area.topLeft() * ratio, area.size() * ratio).toAlignedRect().adjusted(-1, -1, 1, 1) & under.rect();
    if (!pixels.isEmpty()) {
      const QRectF target(QPointF(pixels.topLeft()) / ratio, QSizeF(pixels.size()) / ratio);
      QPainter painter(&view.image);
      painter.setCompositionMode(QPainter::CompositionMode_DestinationOver);
      painter.drawImage(target, under, QRectF(pixels));
      painter.end();
      QPainter clear(&under);
      clear.setCompositionMode(QPainter::CompositionMode_Source);
      clear.fillRect(target, Qt::transparent);
    }
  }
  view.used |= sprites.stampedArea;
}

void MarkingsLayer::trimPictures(const Camera& camera) {
  // The pictures of the markers away from the view go once there are more
  // than a few (and more than at the last trim).
  auto& sprites = *_sprites;
  if (sprites.markers.size() <= std::max(Sprites::kKeptFreely, sprites.keptAfterTrim + Sprites::kKeptFreely / 2)) {
    return;
  }
  const QSizeF view = camera.viewSize();
  const QRectF around = QRectF(QPointF(0, 0), view).adjusted(-view.width() / 2 - kMarkerSize.width(),
                                                             -view.height() / 2 - kMarkerSize.height(),
                                                             view.width() / 2 + kMarkerSize.width(),
                                                             view.height() / 2 + kMarkerSize.height());
  std::unordered_set<QString> wanted;
  for (const Shown& shown : _shown) {
    if (around.contains(camera.project(shown.point))) wanted.insert(shown.text);
  }
  sprites.keepOnly(wanted);
}

std::optional<Qt::CursorShape> MarkingsLayer::cursor(const QPointF& position, const Camera& camera) const {
  if (!itemAt(position, camera)) return std::nullopt;
  return Qt::PointingHandCursor;
}

}  // namespace forestry_map
