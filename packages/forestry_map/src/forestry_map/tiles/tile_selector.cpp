/*
 * Draws the layers button and builds its menu of base maps and overlays. A press runs openMenu,
 * which builds a new menu from the current state and texts and places it inside the map. A chosen
 * row closes the menu and emits a signal; the state itself stays as it was until the host calls
 * setState, so the marks follow the host and not the click. The menu has no parent and deletes
 * itself on close, which is why it is held by a QPointer.
 */
#include "forestry_map/tiles/tile_selector.h"

#include <cstring>

#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWidgetAction>

#include "forestry_map/primitives/rounded_rect_picture.h"

namespace forestry_map {

namespace {

// Alpha comes first: 0xAD is 173 of 255, about two thirds opaque.
constexpr QRgb kButtonColour = 0xAD222222;
constexpr int kRowHeight = 48;
constexpr int kIconSize = 18;
constexpr int kMenuShiftUp = 180;

enum class Icon { layers, map, aeroplane, layersClear, none };

// Two or three stacked diamonds: the layers outline.
void drawLayers(QPainter& p, const QRectF& r, bool clear) {
  // Measures are shares of the box, so the shape fits both the 18 pixel menu icon and the 22 pixel
  // button icon.
  const double w = r.width();
  const double h = r.height();
  auto diamond = [&](double top) {
    QPainterPath path;
    path.moveTo(r.left() + w / 2, r.top() + top);
    path.lineTo(r.right(), r.top() + top + h * 0.22);
    path.lineTo(r.left() + w / 2, r.top() + top + h * 0.44);
    path.lineTo(r.left(), r.top() + top + h * 0.22);
    path.closeSubpath();
    return path;
  };
  // The closed diamond covers 0.08 to 0.52 of the height. The lower sheet starts at 0.55 as an
  // open V, as if the rest were hidden behind the upper one.
  p.drawPath(diamond(h * 0.08));
  QPainterPath lower;
  lower.moveTo(r.left(), r.top() + h * 0.55);
  lower.lineTo(r.left() + w / 2, r.top() + h * 0.77);
  lower.lineTo(r.right(), r.top() + h * 0.55);
  p.drawPath(lower);
  if (clear) p.drawLine(QPointF(r.left(), r.bottom()), QPointF(r.right(), r.top()));
}

// Three panels of equal width whose edges step 2 pixels up and down in turn, which gives the
// folded look. The inner lines must end on the same corners as the outline.
void drawMap(QPainter& p, const QRectF& r) {
  QPolygonF folded;
  const double w = r.width() / 3;
  folded << QPointF(r.left(), r.top() + 2) << QPointF(r.left() + w, r.top()) << QPointF(r.left() + 2 * w, r.top() + 2)
         << QPointF(r.right(), r.top()) << QPointF(r.right(), r.bottom() - 2) << QPointF(r.left() + 2 * w, r.bottom())
         << QPointF(r.left() + w, r.bottom() - 2) << QPointF(r.left(), r.bottom());
  p.drawPolygon(folded);
  p.drawLine(QPointF(r.left() + w, r.top()), QPointF(r.left() + w, r.bottom() - 2));
  p.drawLine(QPointF(r.left() + 2 * w, r.top() + 2), QPointF(r.left() + 2 * w, r.bottom()));
}

// Runs from the nose down the right side and back up the left, mirrored about cx. Heights follow
// the box, while the body and tail widths are fixed pixels.
void drawAeroplane(QPainter& p, const QRectF& r) {
  const double cx = r.center().x();
  QPainterPath plane;
  plane.moveTo(cx, r.top());
  plane.lineTo(cx + 1.5, r.top() + r.height() * 0.35);
  plane.lineTo(r.right(), r.top() + r.height() * 0.6);
  plane.lineTo(cx + 1.5, r.top() + r.height() * 0.55);
  plane.lineTo(cx + 1.2, r.top() + r.height() * 0.82);
  plane.lineTo(cx + 4, r.bottom());
  plane.lineTo(cx - 4, r.bottom());
  plane.lineTo(cx - 1.2, r.top() + r.height() * 0.82);
  plane.lineTo(cx - 1.5, r.top() + r.height() * 0.55);
  plane.lineTo(r.left(), r.top() + r.height() * 0.6);
  plane.lineTo(cx - 1.5, r.top() + r.height() * 0.35);
  plane.closeSubpath();
  // Filled with the pen's colour, because drawIcon sets no brush.
  p.fillPath(plane, p.pen().color());
}

// Pen, brush and smoothing are set for the shapes here and put back afterwards, so the caller's
// painter is unchanged.
void drawIcon(QPainter& p, Icon icon, const QRectF& r, const QColor& colour) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing, true);
  p.setPen(QPen(colour, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(Qt::NoBrush);
  switch (icon) {
    case Icon::layers: drawLayers(p, r, false); break;
    case Icon::layersClear: drawLayers(p, r, true); break;
    case Icon::map: drawMap(p, r); break;
    case Icon::aeroplane: drawAeroplane(p, r); break;
    case Icon::none: break;
  }
  p.restore();
}

// One entry of the menu: icon, 10 px, the text, and a check mark at the end
// when chosen.
class MenuRow : public QWidget {
 public:
  // With checkBox set, the row draws a box in front and ignores the icon; otherwise it draws the
  // icon, and a check mark at the end when checked.
  MenuRow(Icon icon, QString text, bool checked, bool checkBox, std::function<void()> chosen, QWidget* parent)
      : QWidget(parent),
        _icon(icon),
        _text(std::move(text)),
        _checked(checked),
        _checkBox(checkBox),
        _chosen(std::move(chosen)) {
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover, true);
    setFixedHeight(kRowHeight);
    const int textWidth = fontMetrics().horizontalAdvance(_text);
    // Left margin, icon, gap, text, then 52 pixels for the mark and its margins: a text of 100
    // pixels needs 196.
    setMinimumWidth(16 + kIconSize + 10 + textWidth + 16 + 24 + 12);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    const QColor text = palette().color(QPalette::WindowText);
    // Drawn first, so that the hover colour lies behind icon and text.
    if (underMouse()) p.fillRect(rect(), palette().color(QPalette::Midlight));
    int x = 16;
    if (_checkBox) {
      // A check box in front of an overlay's label.
      const QRectF box(x, (height() - kIconSize) / 2.0, kIconSize, kIconSize);
      p.setRenderHint(QPainter::Antialiasing, true);
      p.setPen(QPen(text, 1.6));
      p.setBrush(_checked ? palette().color(QPalette::Highlight) : Qt::transparent);
      // A checked box gets its outline in the fill colour, so no darker rim shows.
      if (_checked) p.setPen(QPen(palette().color(QPalette::Highlight), 1.6));
      p.drawRoundedRect(box.adjusted(1, 1, -1, -1), 3, 3);
      if (_checked) drawCheck(p, box.adjusted(3, 3, -3, -3), palette().color(QPalette::HighlightedText));
    } else {
      drawIcon(p, _icon, QRectF(x, (height() - kIconSize) / 2.0, kIconSize, kIconSize), text);
    }
    x += kIconSize + 10;
    p.setPen(text);
    // Text starts at 44 and ends 40 pixels before the right edge. The check mark starts 34 before
    // it, which leaves 6 pixels between them.
    p.drawText(QRect(x, 0, width() - x - 40, height()), Qt::AlignVCenter | Qt::AlignLeft, _text);
    if (_checked && !_checkBox) {
      drawCheck(p, QRectF(width() - 16 - kIconSize, (height() - kIconSize) / 2.0, kIconSize, kIconSize),
                palette().color(QPalette::Highlight));
    }
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    // Acts on release inside the row, so dragging off before letting go cancels the choice.
    // Nothing may follow the call that uses the row, as the menu is closed by then.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _chosen) _chosen();
  }
  // Entering and leaving must repaint, since paintEvent reads underMouse for the background.
  void enterEvent(QEnterEvent*) override { update(); }
  void leaveEvent(QEvent*) override { update(); }

 private:
  static void drawCheck(QPainter& p, const QRectF& r, const QColor& colour) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(QPen(colour, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    QPolygonF tick;
    // Points are shares of the box: down to the low corner at 0.4 across, then up to the right
    // end.
    tick << QPointF(r.left() + r.width() * 0.1, r.top() + r.height() * 0.55)
         << QPointF(r.left() + r.width() * 0.4, r.top() + r.height() * 0.85)
         << QPointF(r.right() - r.width() * 0.05, r.top() + r.height() * 0.15);
    p.drawPolyline(tick);
    p.restore();
  }

  Icon _icon;
  QString _text;
  bool _checked;
  bool _checkBox;
  std::function<void()> _chosen;
};

}  // namespace

// A plain search by content, not by pointer, so an id from elsewhere matches too. The id must not
// be null; an unknown one is shown as it is, which makes a missing text visible.
QString englishTileText(const char* id) {
  struct Entry {
    const char* id;
    const char* text;
  };
  constexpr Entry kTexts[] = {
      {"map.tiles.layers", "Layers"},
      {"map.tiles.aerialSweden", "Aerial photo (Sweden)"},
      {"map.tiles.aerialGermany", "Aerial photo (Germany)"},
      {"map.tiles.default", "Default"},
      {"map.tiles.blackout", "Blackout"},
      {"map.tiles.overlay.natureValues", "Key habitats & nature values"},
      {"map.tiles.overlay.swampForest", "Swamp forest"},
      {"map.tiles.overlay.fellingNotices", "Felling notifications"},
      {"map.tiles.overlay.fellingsDone", "Completed fellings"},
      {"map.tiles.overlay.hillshade", "Hillshade"},
      {"map.tiles.overlay.slope", "Slope (yellow >10°, orange >20°, red >30°)"},
      {"map.tiles.noCoverage", "No aerial photo covers this place"},
  };
  for (const auto& entry : kTexts) {
    if (std::strcmp(entry.id, id) == 0) return QString::fromUtf8(entry.text);
  }
  return QString::fromUtf8(id);
}

TileSelector::TileSelector(TileTextLookup texts, QWidget* parent) : QToolButton(parent), _texts(std::move(texts)) {
  setFixedSize(kSize, kSize);
  // The map places its buttons by this size: an application's least
  // size of icon buttons does not apply.
  setStyleSheet(QStringLiteral("QToolButton { min-width: 0px; min-height: 0px; }"));
  setCursor(Qt::PointingHandCursor);
  setAutoRaise(true);
  // Goes through setTexts even though the member is already set: that replaces an empty lookup
  // with the English one and sets the tooltip and accessible name.
  setTexts(_texts);
  connect(this, &QToolButton::clicked, this, &TileSelector::openMenu);
}

TileSelector::~TileSelector() {
  // The menu has no parent that would delete it, so one still open is deleted here.
  if (_menu) delete _menu.data();
}

void TileSelector::setTexts(TileTextLookup texts) {
  // After this the lookup can always be called, which buildMenu relies on. A menu already open
  // keeps its old labels.
  _texts = texts ? std::move(texts) : TileTextLookup(englishTileText);
  setToolTip(_texts("map.tiles.layers"));
  setAccessibleName(_texts("map.tiles.layers"));
}

// No repaint is needed, as the button looks the same in any state; the next menu built shows the
// change.
void TileSelector::setState(State state) { _state = std::move(state); }

void TileSelector::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing, true);
  fillRoundedRect(p, QRectF(rect()), 8, QColor::fromRgba(kButtonColour));
  // Centres the 22 pixel icon in the 44 pixel button, 11 pixels from each side.
  const double inset = (kSize - 22) / 2.0;
  drawIcon(p, Icon::layers, QRectF(inset, inset, 22, 22), Qt::white);
}

QMenu* TileSelector::buildMenu() {
  auto* menu = new QMenu();
  menu->setAttribute(Qt::WA_DeleteOnClose, true);
  // Needed with the frameless window for the rounded corners; otherwise the window's square
  // corners would show behind them.
  menu->setAttribute(Qt::WA_TranslucentBackground, true);
  menu->setWindowFlags(menu->windowFlags() | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint);
  menu->setStyleSheet(QStringLiteral("QMenu { background: palette(window); border-radius: 12px; padding: 0px;"
                                     " border: 1px solid palette(mid); }"
                                     "QMenu::separator { height: 1px; background: palette(mid); margin: 0px; }"));
  auto addRow = [&](Icon icon, const QString& text, bool checked, bool checkBox, std::function<void()> chosen) {
    auto* action = new QWidgetAction(menu);
    auto* row = new MenuRow(icon, text, checked, checkBox,
                            [menu, chosen = std::move(chosen)] {
                              // Closing comes first, so the menu is away before the host reacts.
                              // Qt defers the deletion to the event loop, so this function and
                              // what it captured still exist for the next call.
                              menu->close();
                              chosen();
                            },
                            menu);
    action->setDefaultWidget(row);
    // The row paints its own text; the action carries it too, so that an entry can be told by its
    // action.
    action->setText(text);
    menu->addAction(action);
  };
  auto chooseBase = [this](TileLayerType type) {
    // The guarded pointer turns a choice into nothing if the selector is gone when it arrives.
    return [self = QPointer<TileSelector>(this), type] {
      if (self) emit self->baseTypeChosen(type);
    };
  };
  if (_state.swedenOrthophotoAvailable) {
    addRow(Icon::aeroplane, _texts("map.tiles.aerialSweden"), _state.current == TileLayerType::swedenOrthophoto, false,
           chooseBase(TileLayerType::swedenOrthophoto));
  }
  addRow(Icon::aeroplane, _texts("map.tiles.aerialGermany"), _state.current == TileLayerType::germanyOrthophoto, false,
         chooseBase(TileLayerType::germanyOrthophoto));
  addRow(Icon::map, _texts("map.tiles.default"), _state.current == TileLayerType::openStreetMap, false,
         chooseBase(TileLayerType::openStreetMap));
  menu->addSeparator();
  addRow(Icon::layersClear, _texts("map.tiles.blackout"), _state.current == TileLayerType::black, false,
         chooseBase(TileLayerType::black));
  if (!_state.available.empty()) {
    menu->addSeparator();
    // Overlays keep the order the host listed them in. Unlike base maps, several can be checked at
    // once, and a click reports a toggle rather than a new state.
    for (const auto overlay : _state.available) {
      addRow(Icon::none, _texts(overlayTextId(overlay)), _state.switchedOn.contains(overlay), true,
             [self = QPointer<TileSelector>(this), overlay] {
               if (self) emit self->overlayToggled(overlay);
             });
    }
  }
  return menu;
}

void TileSelector::openMenu() {
  // A menu still open shows the old state, so it is closed and a new one built.
  if (_menu) _menu->close();
  _menu = buildMenu();
  // Gives the menu its real size, which the placing below needs before it is shown.
  _menu->adjustSize();
  // Over the button, its right edge on the button's, shifted up; kept
  // inside the map.
  QPoint topLeft(width() - _menu->width(), -kMenuShiftUp);
  if (QWidget* map = parentWidget()) {
    const QPoint inMap = mapTo(map, topLeft);
    // The inner max keeps the upper limit from falling below 0, which std::clamp does not allow; a
    // menu larger than the map starts at its top left. With a button 16 pixels below the map's
    // top, the shift gives -164, which becomes 0.
    const QPoint kept(std::clamp(inMap.x(), 0, std::max(0, map->width() - _menu->width())),
                      std::clamp(inMap.y(), 0, std::max(0, map->height() - _menu->height())));
    topLeft = mapFrom(map, kept);
  }
  _menu->popup(mapToGlobal(topLeft));
}

}  // namespace forestry_map
