/*
 * Builds a page with a scaled title above two tabs: a grid made at once, and a map tab that starts
 * as an empty widget. Switching to the second tab fires the tab widget's signal, which creates the
 * list view from the parts the page kept. Without tile services that tab stays empty.
 */
#include "ui/hpr/hpr_page.h"

#include <QLabel>
#include <QPainter>
#include <QTabWidget>
#include <QVBoxLayout>

#include "i18n/texts.h"
#include "ui/common/drawn_icon.h"
#include "ui/hpr/hpr_list_view.h"

namespace ui {

namespace {

// Three squares a side, 5 wide and 6.5 apart: they start at 3, 9.5 and 16, so the last ends at 21,
// leaving 3 free on either side of 24.
QIcon gridIcon(const QColor& colour) {
  return drawnIcon(
      colour,
      [](QPainter& p, const QColor& c) {
        // Hard-edged squares.
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        for (int row = 0; row < 3; ++row) {
          for (int col = 0; col < 3; ++col) p.drawRect(QRectF(3 + col * 6.5, 3 + row * 6.5, 5, 5));
        }
      },
      24);
}

QIcon mapIcon(const QColor& colour) {
  return drawnIcon(
      colour,
      [](QPainter& p, const QColor& c) {
        p.setPen(QPen(c, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        // A folded map: three panels.
        const QPolygonF outline{QPointF(3, 6), QPointF(9, 4), QPointF(15, 6), QPointF(21, 4),
                                QPointF(21, 18), QPointF(15, 20), QPointF(9, 18), QPointF(3, 20)};
        p.drawPolygon(outline);
        // The folds join the outline's top and bottom corners at x = 9 and x = 15.
        p.drawLine(QPointF(9, 4), QPointF(9, 18));
        p.drawLine(QPointF(15, 6), QPointF(15, 20));
      },
      24);
}

}  // namespace

HprPage::HprPage(Parts parts, QWidget* parent) : QWidget(parent), _parts(std::move(parts)) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  // The title is a name, not translated.
  _title = new QLabel(QStringLiteral("HPR"), this);
  QFont titleFont = _title->font();
  // A font sized in pixels reports a point size of -1, so whichever unit is set gets scaled: 10 pt
  // becomes 13 pt, while 13 px gives 16.9 and is cut to 16 px.
  if (titleFont.pointSizeF() > 0) {
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.3);
  } else if (titleFont.pixelSize() > 0) {
    titleFont.setPixelSize(static_cast<int>(titleFont.pixelSize() * 1.3));
  }
  titleFont.setWeight(QFont::Medium);
  _title->setFont(titleFont);
  _title->setContentsMargins(16, 10, 16, 6);
  column->addWidget(_title);

  _tabs = new QTabWidget(this);
  _tabs->setDocumentMode(true);
  _grid = new HprGrid(_parts.organization, _parts.mapCard, _parts.log, _tabs);
  _mapTab = new QWidget(_tabs);
  auto* mapColumn = new QVBoxLayout(_mapTab);
  mapColumn->setContentsMargins(0, 0, 0, 0);
  const QColor iconColour = palette().color(QPalette::WindowText);
  _tabs->addTab(_grid, gridIcon(iconColour), QString());
  _tabs->addTab(_mapTab, mapIcon(iconColour), QString());
  column->addWidget(_tabs, 1);
  // Index 1 is the map tab because it is added second; relabel() and showMapTab() rely on the same
  // order.
  connect(_tabs, &QTabWidget::currentChanged, this, [this](int index) {
    if (index == 1) ensureListView();
  });
  i18n::relabelOnLanguageChange(this, [this] { relabel(); });
}

HprPage::~HprPage() = default;

void HprPage::relabel() {
  _tabs->setTabText(0, i18n::t("hpr.grid"));
  _tabs->setTabText(1, i18n::t("hpr.map"));
}

// Goes through currentChanged, so the list view is made just as on a click.
void HprPage::showMapTab() { _tabs->setCurrentIndex(1); }

// Runs on each switch to the map tab, but an existing view is kept. The parts are copied, so the
// page's own set stays intact.
void HprPage::ensureListView() {
  if (_listView || !_parts.tiles) return;
  HprListView::Parts parts{
      .organization = _parts.organization,
      .map = forestry_map::MapViewServices{*_parts.tiles, _parts.clock, _parts.timers,
                                           [](const char* id) {
                                             // The map's texts, English where no translation has them.
                                             const QString text = i18n::t(id);
                                             return text.isNull() ? forestry_map::englishMapViewText(id) : text;
                                           }},
      .terrainTilesUrl = _parts.terrainTilesUrl,
      .onSetCurrentLocation = _parts.onSetCurrentLocation,
      .log = _parts.log,
  };
  _listView = new HprListView(std::move(parts), _mapTab);
  _mapTab->layout()->addWidget(_listView);
}

}  // namespace ui
