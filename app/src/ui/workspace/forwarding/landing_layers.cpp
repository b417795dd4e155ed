/*
 * Shows landings on the map and lets the user draw or change the outline of one. LandingsLayer
 * paints the stored landings with their flags and labels and passes taps on a flag to a callback.
 * Drawing revolves around LandingDraft, which holds the corners and emits changed() when they
 * change: LandingDrawLayer repaints on that signal and LandingDrawBar refreshes its buttons. Input
 * runs the other way, from the layer's drags through CornerDrag and from the bar's buttons into
 * the draft. setRedrawn() hides the stored outline of a landing so that it does not show beneath
 * its draft.
 */
#include "ui/workspace/forwarding/landing_layers.h"

#include <cmath>

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTextLayout>
#include <QVBoxLayout>

#include "i18n/texts.h"
#include "services/preferences/lightweight_mode.h"
#include "ui/workspace/forwarding/forwarding_icons.h"
#include "ui/workspace/workspace_icons.h"

namespace ui::workspace::forwarding {
namespace {

// The toolkit's standard deep orange and the drawing's yellow.
const QColor kDeepOrange(0xFF, 0x57, 0x22);
const QColor kYellow(0xFF, 0xEB, 0x3B);

QColor withAlpha(QColor colour, double alpha) {
  colour.setAlphaF(alpha);
  return colour;
}

// The polygon has one point per corner in the same order, and LandingDrawLayer::paint() relies on
// its size to tell how many corners there are.
QPolygonF screenPolygon(const std::vector<shared_kernel::LatLng>& points, const forestry_map::Camera& camera) {
  QPolygonF polygon;
  for (const auto& p : points) polygon << camera.project(p);
  return polygon;
}

}  // namespace

// ---------------------------------------------------------------- draft

LandingDraft::LandingDraft(std::optional<services::Landing> landing, QObject* parent)
    : QObject(parent), _landing(std::move(landing)) {
  // A landing with an outline starts the draft from its corners; without a landing or an outline
  // the draft starts empty. No changed() is emitted, as nothing can be connected yet.
  if (_landing && _landing->outline) {
    for (const auto& corner : *_landing->outline) _corners.push_back({corner.latitude, corner.longitude});
  }
}

void LandingDraft::add(const shared_kernel::LatLng& point) {
  _corners.push_back(point);
  emit changed();
}

void LandingDraft::move(int index, const shared_kernel::LatLng& point) {
  // An index may have gone stale, for instance when undo() removes a corner that is being dragged;
  // it is then ignored without a signal.
  if (index < 0 || index >= static_cast<int>(_corners.size())) return;
  _corners[static_cast<std::size_t>(index)] = point;
  emit changed();
}

// Takes away the last corner in the list. It does not take back a move(), nor does it restore
// corners after clear().
void LandingDraft::undo() {
  if (_corners.empty()) return;
  _corners.pop_back();
  emit changed();
}

void LandingDraft::clear() {
  if (_corners.empty()) return;
  _corners.clear();
  emit changed();
}

// Corners keep their order and the first is not repeated at the end. There is no minimum here: the
// rule of three corners sits in LandingDrawBar::render().
std::vector<services::GeoPoint> LandingDraft::outline() const {
  std::vector<services::GeoPoint> out;
  out.reserve(_corners.size());
  for (const auto& c : _corners) out.push_back({c.latitude, c.longitude});
  return out;
}

// ---------------------------------------------------------------- landings

LandingsLayer::LandingsLayer(QObject* parent)
    : forestry_map::Layer(parent), _flag(icons::flag(kDeepOrange).pixmap(26, 26).toImage()) {
  // The mode decides whether paint() fills the outlines, so a switch has to repaint the map.
  connect(&services::LightweightMode::notifier(), &services::LightweightMode::changed, this,
          [this] { requestRepaint(); });
  // The labels are finished text in one language, so they are built anew from the kept _landings
  // when the language changes.
  i18n::relabelOnLanguageChange(this, [this] {
    _labelled = nearbyLandings(_landings, std::nullopt, landingLabel());
    requestRepaint();
  });
}

void LandingsLayer::setLandings(std::vector<services::Landing> landings) {
  _landings = std::move(landings);
  // paint() takes the outlines from _landings and the flags and labels from _labelled, so the two
  // must be renewed together.
  _labelled = nearbyLandings(_landings, std::nullopt, landingLabel());
  requestRepaint();
}

// With nullopt no landing is held back, since an empty optional equals no id, and all outlines
// that are long enough are drawn again.
void LandingsLayer::setRedrawn(std::optional<std::string> landingId) {
  _redrawn = std::move(landingId);
  requestRepaint();
}

void LandingsLayer::setSummaries(std::map<std::string, services::LandingSummary> summaries) {
  _summaries = std::move(summaries);
  requestRepaint();
}

// An empty function switches taps off: hitTest() and tap() then return false and the cursor stays
// as it is.
void LandingsLayer::setTap(Tap tap) { _tap = std::move(tap); }

// The landing's position is the middle of the box's lower edge, so the flag stands on it. The size
// is in screen units and stays the same at any zoom. Painting and hit testing share this box,
// which keeps them in agreement.
QRectF LandingsLayer::flagBox(const services::Landing& landing, const forestry_map::Camera& camera) const {
  const QPointF foot = camera.project({landing.latitude, landing.longitude});
  return QRectF(foot.x() - kFlagWidth / 2, foot.y() - kFlagHeight, kFlagWidth, kFlagHeight);
}

// Wraps at words, and inside a word when it is wider than kLabelWidth by itself.
QStringList LandingsLayer::labelLines(const QString& text, const QFont& font) {
  QTextLayout layout(text, font);
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  QStringList lines;
  layout.beginLayout();
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    // The width must be set before the line's start and length are read, and it also decides where
    // the next createLine() goes on. trimmed() drops the space left at a break.
    line.setLineWidth(kLabelWidth);
    lines << text.mid(line.textStart(), line.textLength()).trimmed();
  }
  layout.endLayout();
  return lines;
}

std::vector<std::string> LandingsLayer::drawnOutlines() const {
  std::vector<std::string> out;
  for (const auto& landing : _landings) {
    // The same test as in paint(); the two have to be changed together or this list no longer
    // tells what is drawn.
    if (!landing.outline || landing.outline->size() < 2 || landing.id == _redrawn) continue;
    out.push_back(landing.id);
  }
  return out;
}

void LandingsLayer::paint(QPainter& painter, const forestry_map::Camera& camera) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  const bool lightweight = services::LightweightMode::on();
  // Outlines are painted in a first pass and flags with labels in a second, so that no outline
  // covers a neighbour's label.
  for (const auto& landing : _landings) {
    if (!landing.outline || landing.outline->size() < 2 || landing.id == _redrawn) continue;
    QPolygonF polygon;
    for (const auto& p : *landing.outline) polygon << camera.project({p.latitude, p.longitude});
    painter.setPen(QPen(kDeepOrange, 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(lightweight ? QBrush(Qt::NoBrush) : QBrush(withAlpha(kDeepOrange, 0.25)));
    painter.drawPolygon(polygon);
  }
  QFont font = painter.font();
  font.setPointSizeF(11);
  painter.setFont(font);
  // Measuring, wrapping and drawing use this one font; with different fonts the box would not fit
  // its text.
  const QFontMetricsF metrics(font);
  for (const auto& entry : _labelled) {
    const QRectF box = flagBox(entry.landing, camera);
    // The flag image was made for a size of 26 by 26, so 13 to the left centres it and the label
    // starts 26 below the top.
    painter.drawImage(QPointF(box.center().x() - 13, box.top()), _flag);
    QStringList lines = labelLines(entry.label, font);
    // The volume is added when a summary for the landing is known; otherwise the label stands
    // alone.
    if (const auto found = _summaries.find(entry.landing.id); found != _summaries.end()) {
      lines << labelLines(i18n::t("forwarding.landingVolume", {oneDecimal(found->second.volumeM3())}), font);
    }
    double width = 0;
    for (const auto& line : lines) width = std::max(width, metrics.horizontalAdvance(line));
    const double lineHeight = metrics.height();
    QRectF label(box.center().x() - width / 2 - 4, box.top() + 26, width + 8, lineHeight * lines.size());
    // Whole at the map's sides: moved in from an edge it would run past.
    const double viewWidth = camera.viewSize().width();
    // With a text width of 80 the box is 88 wide. Centred at x = 20 it would start at -24 and is
    // moved to 0; centred at 490 in a view of 500 it would start at 446 and is moved to 412. For a
    // box wider than the view the outer max wins, so its left end stays visible.
    label.moveLeft(std::max(0.0, std::min(label.left(), viewWidth - label.width())));
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, qRound(255 * 0.54)));
    painter.drawRect(label);
    painter.setPen(Qt::white);
    for (int i = 0; i < lines.size(); ++i) {
      painter.drawText(QRectF(label.left() + 4, label.top() + i * lineHeight, width, lineHeight),
                       Qt::AlignCenter, lines[i]);
    }
  }
  painter.restore();
}

const NearbyLanding* LandingsLayer::flagAt(const QPointF& position, const forestry_map::Camera& camera) const {
  // Searched backwards because later entries are painted on top, so of two overlapping flags the
  // upper one is hit. The pointer returned refers into _labelled and is valid until that list is
  // rebuilt.
  for (auto it = _labelled.rbegin(); it != _labelled.rend(); ++it) {
    if (flagBox(it->landing, camera).contains(position)) return &*it;
  }
  return nullptr;
}

bool LandingsLayer::hitTest(const QPointF& position, const forestry_map::Camera& camera) const {
  return _tap && flagAt(position, camera);
}

bool LandingsLayer::tap(const forestry_map::MapPointerEvent& event, const forestry_map::Camera& camera) {
  if (!_tap || event.button != Qt::LeftButton) return false;
  const NearbyLanding* hit = flagAt(event.position, camera);
  if (!hit) return false;
  // Both are copied before the call: the callback may call setLandings() or setTap(), which would
  // replace the entry and the function while they are in use.
  const NearbyLanding tapped = *hit;
  const Tap action = _tap;
  action(tapped);
  return true;
}

std::optional<Qt::CursorShape> LandingsLayer::cursor(const QPointF& position,
                                                     const forestry_map::Camera& camera) const {
  if (hitTest(position, camera)) return Qt::PointingHandCursor;
  return std::nullopt;
}

// ---------------------------------------------------------------- drawing

CornerDrag::CornerDrag(LandingDraft& draft, int index, forestry_map::Camera camera)
    : _draft(&draft), _index(index), _camera(std::move(camera)) {}

void CornerDrag::update(const QPointF& delta) {
  if (!_draft) return;
  const auto corners = _draft->corners();
  if (_index < 0 || _index >= static_cast<int>(corners.size())) return;
  // The delta is in screen units, so the corner is projected, shifted and turned back into a
  // position: one at (100, 50) moved by (5, -3) ends up at (105, 47). The camera is the copy taken
  // when the drag began.
  const QPointF screen = _camera.project(corners[static_cast<std::size_t>(_index)]) + delta;
  _draft->move(_index, _camera.unproject(screen));
}

LandingDrawLayer::LandingDrawLayer(LandingDraft& draft, QObject* parent)
    : forestry_map::Layer(parent), _draft(&draft) {
  connect(&draft, &LandingDraft::changed, this, [this] { requestRepaint(); });
}

void LandingDrawLayer::paint(QPainter& painter, const forestry_map::Camera& camera) {
  if (!_draft) return;
  const auto corners = _draft->corners();
  const QPolygonF polygon = screenPolygon(corners, camera);
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(kYellow, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  // The shape depends on the count: one corner shows just its handle, two a line, three or more a
  // filled polygon. The handles are drawn last so that they lie on top of the edges.
  if (polygon.size() >= 3) {
    painter.setBrush(withAlpha(kYellow, 0.25));
    painter.drawPolygon(polygon);
  } else if (polygon.size() == 2) {
    painter.drawLine(polygon[0], polygon[1]);
  }
  painter.setPen(QPen(Qt::black, 2));
  painter.setBrush(kYellow);
  for (const QPointF& p : polygon) painter.drawEllipse(p, 10, 10);
  painter.restore();
}

std::optional<int> LandingDrawLayer::handleAt(const QPointF& position, const forestry_map::Camera& camera) const {
  if (!_draft) return std::nullopt;
  const auto corners = _draft->corners();
  // Backwards, as later handles are painted over earlier ones. The square is centred on the corner
  // and measured in screen units.
  for (int i = static_cast<int>(corners.size()) - 1; i >= 0; --i) {
    const QPointF centre = camera.project(corners[static_cast<std::size_t>(i)]);
    const QRectF square(centre.x() - kHandle / 2, centre.y() - kHandle / 2, kHandle, kHandle);
    if (square.contains(position)) return i;
  }
  return std::nullopt;
}

bool LandingDrawLayer::hitTest(const QPointF& position, const forestry_map::Camera& camera) const {
  return handleAt(position, camera).has_value();
}

bool LandingDrawLayer::tap(const forestry_map::MapPointerEvent& event, const forestry_map::Camera& camera) {
  // Claims a tap on a handle without changing the draft.
  return event.button == Qt::LeftButton && handleAt(event.position, camera).has_value();
}

bool LandingDrawLayer::dragStart(const forestry_map::MapPointerEvent& event, const forestry_map::Camera& camera) {
  const auto index = handleAt(event.position, camera);
  if (!index || !_draft) return false;
  _drag = std::make_unique<CornerDrag>(*_draft, *index, camera);
  _last = event.position;
  return true;
}

void LandingDrawLayer::dragUpdate(const forestry_map::MapPointerEvent& event, const forestry_map::Camera&) {
  if (!_drag) return;
  // The step since the previous event, not since the start, because CornerDrag adds it to where
  // the corner is now. Events at x = 10, 14 and 20 give steps of 4 and 6, together 10; distances
  // from the start would add up to 14.
  const QPointF delta = event.position - _last;
  _last = event.position;
  _drag->update(delta);
}

void LandingDrawLayer::dragEnd(const forestry_map::MapPointerEvent& event, const forestry_map::Camera& camera) {
  // The release may lie beyond the last update, so its step is applied before the drag is dropped.
  dragUpdate(event, camera);
  _drag.reset();
}

std::optional<Qt::CursorShape> LandingDrawLayer::cursor(const QPointF& position,
                                                        const forestry_map::Camera& camera) const {
  if (hitTest(position, camera)) return Qt::SizeAllCursor;
  return std::nullopt;
}

// ---------------------------------------------------------------- bar

QColor barColour() { return QColor::fromRgba(0xE6222222); }

QPushButton* barButton(const QIcon& icon, const QString& text, bool filled) {
  auto* button = new QPushButton(icon, text);
  button->setMinimumHeight(52);
  button->setIconSize(QSize(22, 22));
  // Qt reads eight hex digits with the alpha first, so the 66 in the disabled colours means 102 of
  // 255, or 40 percent.
  button->setStyleSheet(filled ? QStringLiteral("QPushButton { background: #FFB300; color: black; border: none; "
                                                "border-radius: 8px; padding: 0 16px; font-weight: bold; }"
                                                "QPushButton:disabled { background: #66FFB300; color: #80000000; }")
                               : QStringLiteral("QPushButton { background: transparent; color: white; "
                                                "border: 1px solid white; border-radius: 8px; padding: 0 14px; }"
                                                "QPushButton:disabled { color: #66FFFFFF; border-color: #66FFFFFF; }"));
  return button;
}

LandingDrawBar::LandingDrawBar(LandingDraft& draft, std::function<void()> save, std::function<void()> cancel,
                               QWidget* parent)
    : QFrame(parent), _draft(&draft) {
  setObjectName("landingDrawBar");
  setAttribute(Qt::WA_StyledBackground);
  // The id selector keeps the background off the child widgets. The colour is barColour()'s
  // 0xE6222222 in decimal, so the two must be changed together.
  setStyleSheet(QStringLiteral("#landingDrawBar { background: rgba(34, 34, 34, 230); border-radius: 12px; }"));
  setMinimumWidth(520);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(16, 12, 16, 12);
  column->setSpacing(10);
  _hint = new QLabel;
  _hint->setStyleSheet(QStringLiteral("color: white;"));
  _hint->setAlignment(Qt::AlignCenter);
  _hint->setWordWrap(true);
  column->addWidget(_hint);
  auto* row = new QHBoxLayout;
  row->setSpacing(8);
  // The buttons start without text; render() fills in the labels, so wording and language are
  // handled in one place.
  _undo = barButton(icons::undo(Qt::white), QString(), false);
  _clear = barButton(ui::workspace::icons::bin(Qt::white), QString(), false);
  _cancel = barButton(ui::workspace::icons::close(Qt::white), QString(), false);
  _save = barButton(ui::workspace::icons::check(Qt::black), QString(), true);
  for (auto* b : {_undo, _clear, _cancel, _save}) row->addWidget(b);
  column->addLayout(row);
  connect(_undo, &QPushButton::clicked, this, [this] {
    if (_draft) _draft->undo();
  });
  connect(_clear, &QPushButton::clicked, this, [this] {
    if (_draft) _draft->clear();
  });
  connect(_cancel, &QPushButton::clicked, this, [cancel = std::move(cancel)] {
    if (cancel) cancel();
  });
  // The callback gets no data, so whoever saves has to read the outline from the draft. An empty
  // function makes the button do nothing.
  connect(_save, &QPushButton::clicked, this, [save = std::move(save)] {
    if (save) save();
  });
  connect(&draft, &LandingDraft::changed, this, [this] { render(); });
  i18n::relabelOnLanguageChange(this, [this] { render(); });
}

void LandingDrawBar::render() {
  // With two corners Undo and Clear are enabled but Save is not, and the hint still asks for
  // drawing; the third enables Save and switches the hint. A draft that is gone counts as zero
  // corners, which leaves Cancel as the one usable button.
  const std::size_t count = _draft ? _draft->corners().size() : 0;
  _hint->setText(i18n::t(count < 3 ? "forwarding.drawHint" : "forwarding.drawHintMove"));
  _undo->setText(i18n::t("forwarding.drawUndo"));
  _clear->setText(i18n::t("forwarding.drawClear"));
  _cancel->setText(i18n::t("common.cancel"));
  _save->setText(i18n::t("forwarding.drawSave"));
  _undo->setEnabled(count >= 1);
  _clear->setEnabled(count >= 1);
  _save->setEnabled(count >= 3);
  // Comes last, since the new texts can change the size the bar needs.
  adjustSize();
}

}  // namespace ui::workspace::forwarding
