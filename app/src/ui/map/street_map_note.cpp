/*
 * Runs a label that stands on the map as a control and is visible only while three flags agree:
 * the tiles are unreachable, the street map applies and the host has room. The public constructors
 * hook tile-layer signals to the first two flags, and the host sets the third. Text or placement
 * changes go through relabel, which places the label again and ends in showAsWanted.
 */
#include "ui/map/street_map_note.h"

#include <memory>

#include <QFontMetrics>

#include "forestry_map/map_widget.h"
#include "forestry_map/tiles/switchable_tile_layer.h"
#include "forestry_map/tiles/tile_layer.h"
#include "i18n/texts.h"

namespace ui {

// Holds what both public constructors share. It leaves the first relabel to them, because they
// still have flags or signals to set up.
StreetMapNote::StreetMapNote(forestry_map::MapWidget& map) : _map(&map) {
  setObjectName(QStringLiteral("streetMapUnreachable"));
  setContentsMargins(12, 6, 12, 6);
  setWordWrap(true);
  setAlignment(Qt::AlignCenter);
  // White on a dark box whatever the theme and the map under it.
  setStyleSheet(QStringLiteral("#streetMapUnreachable { background: rgba(0, 0, 0, 180); color: white; "
                               "border-radius: 6px; }"));
  i18n::onLanguageChange(this, [this] {
    // Relabelled before the signal, so a host that answers it measures the new text.
    relabel();
    emit relabelled();
  });
}

StreetMapNote::StreetMapNote(forestry_map::MapWidget& map, forestry_map::SwitchableTileLayer& tiles)
    : StreetMapNote(map) {
  // The state is read once here because the signals below report only later changes.
  _unreachable = tiles.streetMapUnreachable();
  _applies = tiles.baseType() == forestry_map::TileLayerType::openStreetMap;
  connect(&tiles, &forestry_map::SwitchableTileLayer::streetMapUnreachableChanged, this,
          [this](bool unreachable) { setUnreachable(unreachable); });
  // Under an aerial photo the street map is not what the operator looks at.
  connect(&tiles, &forestry_map::SwitchableTileLayer::rebuilt, this, [this, layer = &tiles] {
    const bool applies = layer->baseType() == forestry_map::TileLayerType::openStreetMap;
    if (applies == _applies) return;
    _applies = applies;
    relabel();
  });
  relabel();
}

StreetMapNote::StreetMapNote(forestry_map::MapWidget& map, forestry_map::TileLayer& tiles) : StreetMapNote(map) {
  // Both lambdas share this flag, so it lives on the heap and outlasts the constructor. Fail,
  // load, fail shows the note, hides it and leaves it hidden.
  auto loaded = std::make_shared<bool>(false);
  connect(&tiles, &forestry_map::TileLayer::tileLoaded, this, [this, loaded] {
    *loaded = true;
    setUnreachable(false);
  });
  connect(&tiles, &forestry_map::TileLayer::tileFailed, this, [this, loaded] {
    if (!*loaded) setUnreachable(true);
  });
  relabel();
}

QSize StreetMapNote::sizeHint() const {
  const QMargins margins = contentsMargins();
  const QFontMetrics metrics(font());
  // Measures the text unwrapped: 200 pixels of text with side margins of 12 and no label margin
  // gives 225. A maximum width of 180 would then take the wrapped height instead.
  const QSize line(metrics.horizontalAdvance(text()) + margins.left() + margins.right() + 2 * margin() + 1,
                   metrics.height() + margins.top() + margins.bottom() + 2 * margin());
  if (line.width() <= maximumWidth()) return line;
  return {maximumWidth(), heightForWidth(maximumWidth())};
}

void StreetMapNote::place(Qt::Alignment corner, const QMargins& margins) {
  _corner = corner;
  _margins = margins;
  relabel();
}

void StreetMapNote::setRoom(bool room) {
  if (room == _room) return;
  _room = room;
  showAsWanted();
}

void StreetMapNote::setUnreachable(bool unreachable) {
  // Repeated tile failures stop here and do not place the control again.
  if (unreachable == _unreachable) return;
  _unreachable = unreachable;
  relabel();
}

void StreetMapNote::relabel() {
  setText(i18n::t("hpr.tilesUnreachable"));
  // The pointer clears itself when the map is destroyed, and the note then has nowhere to stand.
  if (!_map) return;
  // Placed again for the text's size; placing shows a control.
  _map->addControl(this, _corner, _margins);
  showAsWanted();
}

void StreetMapNote::showAsWanted() { setVisible(_map && wanted() && _room); }

}  // namespace ui
