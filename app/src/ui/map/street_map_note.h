#pragma once

#include <QLabel>
#include <QMargins>
#include <QPointer>

namespace forestry_map {
class MapWidget;
class SwitchableTileLayer;
class TileLayer;
}  // namespace forestry_map

namespace ui {

// Says why a street map is blank: a short note over the map ("The street
// map cannot be reached"), white on a dark box at the map's top centre,
// shown while the map's street-map tiles cannot be had and the street map
// is the base map shown (an aerial photo over it, or a black surface,
// needs no such note). Every map with a street map shows it the same way;
// the note follows the language. A host with little room bounds its width:
// the text then takes more lines; a host with no free place for it keeps it
// hidden (setRoom).
class StreetMapNote : public QLabel {
  Q_OBJECT

 public:
  // Where the note stands unless its host places it: centred, this far
  // under the map's top edge.
  static constexpr int kTop = 12;

  // Follows the street map of a switchable base map.
  StreetMapNote(forestry_map::MapWidget& map, forestry_map::SwitchableTileLayer& tiles);
  // Follows a plain street-map layer: unreachable while its tiles fail and
  // none has come.
  StreetMapNote(forestry_map::MapWidget& map, forestry_map::TileLayer& tiles);

  bool unreachable() const { return _unreachable; }
  // One line where the maximum width allows, else wrapped to it.
  QSize sizeHint() const override;
  // Places the note at a corner or edge of the map (as a map control).
  void place(Qt::Alignment corner, const QMargins& margins);
  // Whether the host found a free place for the note; without one it is
  // not shown.
  void setRoom(bool room);
  // Whether the note is to be shown once its host has placed it: the
  // street map is the base map and cannot be reached.
  bool wanted() const { return _unreachable && _applies; }

 signals:
  // The text took the new language (and so another size): a host that
  // chose the note's place for its size chooses again.
  void relabelled();

 private:
  explicit StreetMapNote(forestry_map::MapWidget& map);
  void setUnreachable(bool unreachable);
  void relabel();
  void showAsWanted();

  QPointer<forestry_map::MapWidget> _map;
  bool _unreachable = false;
  bool _applies = true;
  bool _room = true;
  Qt::Alignment _corner = Qt::AlignHCenter | Qt::AlignTop;
  QMargins _margins{0, kTop, 0, 0};
};

}  // namespace ui
