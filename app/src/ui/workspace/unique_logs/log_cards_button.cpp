/*
 * A button that shows the current card mode and, when clicked, passes the next one to its
 * callback. The click leaves its own mode alone: the icon, count and name change when setMode is
 * called. A graphics effect draws the shadow and keeps the blurred picture until the button's look
 * or size changes. A change of the lightweight mode removes or replaces that effect.
 */
#include "ui/workspace/unique_logs/log_cards_button.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include <QEvent>
#include <QGraphicsEffect>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include "forestry_map/primitives/rounded_rect_picture.h"
#include "services/preferences/lightweight_mode.h"
#include "ui/workspace/unique_logs/log_cards_mode.h"
#include "ui/common/icon_button_name.h"

namespace ui::workspace {
namespace {

using services::LogCards;

// A label tag pointing right, as an outline, in a 24-unit box.
void drawLabelOutline(QPainter& painter, const QColor& colour) {
  QPainterPath tag;
  tag.moveTo(4, 6);
  tag.lineTo(15.5, 6);
  tag.lineTo(21, 12);
  tag.lineTo(15.5, 18);
  tag.lineTo(4, 18);
  tag.closeSubpath();
  painter.setPen(QPen(colour, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  painter.setBrush(Qt::NoBrush);
  painter.drawPath(tag);
}

// Three columns side by side, in a 24-unit box.
void drawColumns(QPainter& painter, const QColor& colour) {
  painter.setPen(Qt::NoPen);
  painter.setBrush(colour);
  // Columns 5 wide with gaps of 1.5 cover 3 … 21, which centres them in the box.
  for (double x : {3.0, 9.5, 16.0}) painter.drawRoundedRect(QRectF(x, 5, 5, 14), 1, 1);
}

// The button's drop shadow: its own alpha blurred by `blur` pixels, moved
// down by `dy`, in black of alpha 110. Drawn from a picture made once for
// each look of the button (its size, mode, pressed, focus and enabled
// states, the `look` key) and then only copied: a drop-shadow effect
// would render the button into a picture and blur it again on every paint,
// and every frame of a map under the button paints it.
class CachedDropShadow : public QGraphicsEffect {
 public:
  // `look` is called on each draw, so it should be cheap. It must return a different number for
  // each state that changes the button's alpha, or an outdated shadow stays on screen.
  CachedDropShadow(double blur, double dy, std::function<std::uint64_t()> look, QObject* parent)
      : QGraphicsEffect(parent), _blur(blur), _dy(dy), _look(std::move(look)) {}

  QRectF boundingRectFor(const QRectF& rect) const override {
    // Covers the button together with its moved and widened shadow. With a blur of 8 and dy of 2
    // the area grows by 8 at the sides, 6 above and 10 below.
    return rect.united(rect.translated(0, _dy).adjusted(-_blur, -_blur, _blur, _blur));
  }

 protected:
  void draw(QPainter* painter) override {
    const std::uint64_t look = _look();
    const QRectF bounds = sourceBoundingRect(Qt::LogicalCoordinates);
    if (_shadow.isNull() || look != _shadowLook || bounds.size() != _shadowFor) {
      QPoint at;
      // The padding adds the transparent margin into which the blur spreads. `at` receives the
      // position of the padded picture's corner, which is needed to draw the shadow in the right
      // place.
      const QPixmap source = sourcePixmap(Qt::LogicalCoordinates, &at, QGraphicsEffect::PadToEffectiveBoundingRect);
      _shadow = shadowOf(source.toImage());
      // The downward shift lives in the position, not in the picture.
      _shadowAt = QPointF(at) + QPointF(0, _dy);
      _shadowLook = look;
      _shadowFor = bounds.size();
    }
    painter->drawImage(_shadowAt, _shadow);
    // The button is drawn after its shadow so that it lies on top, and it is drawn afresh each
    // time: the shadow alone is cached.
    drawSource(painter);
  }

 private:
  // The picture's alpha blurred (a Gaussian of sigma blur / 2, as wide as
  // the blur each side) into a black shadow of alpha 110.
  QImage shadowOf(const QImage& picture) const {
    const QImage source = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int w = source.width(), h = source.height();
    // The lower limits keep the kernel at three weights or more and the division by sigma defined,
    // even for a blur of 0. A blur of 8 gives 17 weights with a sigma of 4.
    const int reach = std::max(1, static_cast<int>(std::ceil(_blur)));
    const double sigma = std::max(0.5, _blur / 2.0);
    std::vector<double> kernel(static_cast<std::size_t>(2 * reach + 1));
    double sum = 0;
    for (int i = -reach; i <= reach; ++i) {
      kernel[static_cast<std::size_t>(i + reach)] = std::exp(-(i * i) / (2 * sigma * sigma));
      sum += kernel[static_cast<std::size_t>(i + reach)];
    }
    // The weights must sum to 1, so that the middle of a solid area keeps its full alpha.
    for (auto& k : kernel) k /= sum;
    std::vector<double> alpha(static_cast<std::size_t>(w) * h), across(alpha.size());
    for (int y = 0; y < h; ++y) {
      const auto* line = reinterpret_cast<const QRgb*>(source.constScanLine(y));
      for (int x = 0; x < w; ++x) alpha[static_cast<std::size_t>(y) * w + x] = qAlpha(line[x]) / 255.0;
    }
    // One pass along the rows and one along the columns equal a full two-dimensional Gaussian at
    // far less cost: 2 * 17 products a pixel instead of 17 * 17. `from` and `to` must be different
    // buffers, since a pass still reads neighbours of pixels it has written.
    auto blurred = [&](const std::vector<double>& from, std::vector<double>& to, bool rows) {
      for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
          double v = 0;
          for (int i = -reach; i <= reach; ++i) {
            const int xx = rows ? x + i : x, yy = rows ? y : y + i;
            // Pixels beyond the picture count as transparent; the weights are not scaled up to
            // make up for them.
            if (xx < 0 || yy < 0 || xx >= w || yy >= h) continue;
            v += kernel[static_cast<std::size_t>(i + reach)] * from[static_cast<std::size_t>(yy) * w + xx];
          }
          to[static_cast<std::size_t>(y) * w + x] = v;
        }
      }
    };
    blurred(alpha, across, true);
    blurred(across, alpha, false);
    QImage shadow(w, h, QImage::Format_ARGB32_Premultiplied);
    // Without the source's pixel ratio, the shadow would be drawn at twice the button's size on a
    // screen of ratio 2.
    shadow.setDevicePixelRatio(picture.devicePixelRatio());
    for (int y = 0; y < h; ++y) {
      auto* line = reinterpret_cast<QRgb*>(shadow.scanLine(y));
      for (int x = 0; x < w; ++x) {
        // A blurred alpha of 1 becomes 110 and one of 0.5 becomes 55. Black has zero colour
        // channels, so the pixel is already valid in the premultiplied format.
        const int a = std::clamp(static_cast<int>(std::lround(alpha[static_cast<std::size_t>(y) * w + x] * 110)), 0, 255);
        line[x] = qRgba(0, 0, 0, a);
      }
    }
    return shadow;
  }

  double _blur;
  double _dy;
  std::function<std::uint64_t()> _look;
  // The kept shadow and its position, followed by the look and size it was made for, which each
  // draw compares with the current ones.
  QImage _shadow;
  QPointF _shadowAt;
  std::uint64_t _shadowLook = 0;
  QSizeF _shadowFor;
};

}  // namespace

LogCardsButton::LogCardsButton(LogCards mode, Choose choose, QWidget* parent)
    : QAbstractButton(parent), _mode(mode), _choose(std::move(choose)) {
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::TabFocus);
  connect(this, &QAbstractButton::clicked, this, [this] {
    if (_choose) _choose(nextLogCards(_mode));
  });
  // With `this` as the context, the connection ends when the button is destroyed.
  connect(&services::LightweightMode::notifier(), &services::LightweightMode::changed, this,
          [this](bool) { updateElevation(); });
  updateElevation();
  relabel();
}

void LogCardsButton::setMode(LogCards mode) {
  if (mode == _mode) return;
  _mode = mode;
  relabel();
  update();
}

QSize LogCardsButton::sizeHint() const { return {kSize, kSize}; }

void LogCardsButton::relabel() { nameIconButton(*this, logCardsToolTip(_mode)); }

void LogCardsButton::updateElevation() {
  const int elevation = services::LightweightMode::elevation();
  if (elevation == 0) {
    // The widget owns its effect, so setting null deletes the old one and its picture.
    setGraphicsEffect(nullptr);
    return;
  }
  setGraphicsEffect(new CachedDropShadow(2.0 * elevation, elevation / 2.0, [this]() -> std::uint64_t {
    // The mode takes the low eight bits and the states bits 8 to 10, so mode values must stay
    // below 256. A mode of value 2, pressed and enabled without focus, gives 2 + 256 + 1024 =
    // 1282.
    return static_cast<std::uint64_t>(_mode) | std::uint64_t(isDown()) << 8 | std::uint64_t(hasFocus()) << 9 |
           std::uint64_t(isEnabled()) << 10;
  }, this));
}

void LogCardsButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
  // Pressing makes the fill more opaque, which also changes the shadow; that is why isDown is part
  // of the look key.
  forestry_map::fillRoundedRect(painter, box, 8, QColor::fromRgba(isDown() ? 0xD0222222 : 0xAD222222));

  const bool on = _mode != LogCards::off;
  QColor colour(Qt::white);
  if (!on) colour.setAlphaF(0.45f);
  painter.save();
  // The icon grows with the button: a box 38 wide gives 24 pixels. Moving by half of that before
  // scaling centres the 24-unit drawing.
  const double icon = 24.0 * box.width() / 38.0;
  painter.translate(box.center() - QPointF(icon / 2, icon / 2));
  painter.scale(icon / 24.0, icon / 24.0);
  if (_mode == LogCards::fourAtBottom) {
    drawColumns(painter, colour);
  } else {
    drawLabelOutline(painter, colour);
  }
  painter.restore();

  if (on) {
    QFont font = QGuiApplication::font();
    font.setPixelSize(10);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::white);
    // The number's box ends 2 pixels from the right edge and 1 from the bottom; its size is in
    // pixels and does not scale with the icon.
    const QRectF corner(box.right() - 14, box.bottom() - 14, 12, 13);
    painter.drawText(corner, Qt::AlignRight | Qt::AlignBottom, QString::number(logCardsCount(_mode)));
  }
  if (hasFocus()) {
    painter.setPen(QPen(QColor(255, 255, 255, 160), 1.5));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(box.adjusted(1, 1, -1, -1), 7, 7);
  }
}

void LogCardsButton::changeEvent(QEvent* event) {
  // The name is stored as translated text, so it has to be set again in the new language.
  if (event->type() == QEvent::LanguageChange) relabel();
  QAbstractButton::changeEvent(event);
}

}  // namespace ui::workspace
