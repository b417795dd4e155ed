/*
 * Keeps the pairs and draws them all through a single part, made anew when the pairs or the plain
 * flag change. rebuild turns each pair into a line of two points and hands the whole list to a
 * plain or an ordinary polyline layer.
 */
#include "forestry_map/forest/machine_to_stem_layer.h"

#include "forestry_map/forest/plain_polyline_layer.h"
#include "forestry_map/primitives/polyline_layer.h"

namespace forestry_map {

MachineToStemLayer::MachineToStemLayer(std::vector<MachineStemPair> pairs, bool plain, QObject* parent)
    : LayerGroup(parent), _pairs(std::move(pairs)), _plain(plain) {
  rebuild();
}

void MachineToStemLayer::setPairs(std::vector<MachineStemPair> pairs) {
  _pairs = std::move(pairs);
  rebuild();
}

void MachineToStemLayer::setPlain(bool plain) {
  if (plain == _plain) return;
  _plain = plain;
  rebuild();
}

void MachineToStemLayer::rebuild() {
  clearParts();
  // Without pairs the group stays empty and has nothing to paint or hit.
  if (_pairs.empty()) return;
  const QRgb colour = ForestryMapColors{}.trackLine;
  if (_plain) {
    std::vector<PlainPolyline> lines;
    lines.reserve(_pairs.size());
    for (const auto& pair : _pairs) {
      PlainPolyline line;
      line.points = {pair.machine, pair.stem};
      line.width = kStrokeWidth;
      line.colour = colour;
      lines.push_back(std::move(line));
    }
    addPart(std::make_unique<PlainPolylineLayer>(std::move(lines)));
  } else {
    std::vector<Polyline> lines;
    lines.reserve(_pairs.size());
    for (const auto& pair : _pairs) {
      Polyline line;
      line.points = {pair.machine, pair.stem};
      // fromRgba keeps the colour's alpha of 0xB4 (180 of 255); a QColor made straight from the
      // QRgb would be opaque.
      line.colour = QColor::fromRgba(colour);
      line.width = kStrokeWidth;
      lines.push_back(std::move(line));
    }
    addPart(std::make_unique<PolylineLayer>(std::move(lines)));
  }
}

}  // namespace forestry_map
