#pragma once

// Landings on the map: their outlines and numbered flags (LandingsLayer),
// and the tools to draw an outline: the draft being drawn (LandingDraft),
// its shape and corner handles (LandingDrawLayer, CornerDrag) and the bar
// under it (LandingDrawBar).

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QFont>
#include <QFrame>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include "forestry_map/layer.h"
#include "services/forwarding/forwarding_values.h"
#include "shared_kernel/geo.h"
#include "ui/workspace/forwarding/nearby_landings.h"

class QLabel;
class QPushButton;

namespace ui::workspace::forwarding {

// The outline being drawn for a landing (none: a new landing). Every change
// tells `changed` at once.
class LandingDraft : public QObject {
  Q_OBJECT

 public:
  explicit LandingDraft(std::optional<services::Landing> landing = std::nullopt, QObject* parent = nullptr);

  const std::optional<services::Landing>& landing() const { return _landing; }
  void add(const shared_kernel::LatLng& point);
  // An index outside the corners does nothing.
  void move(int index, const shared_kernel::LatLng& point);
  void undo();
  void clear();

  bool isEmpty() const { return _corners.empty(); }
  std::vector<shared_kernel::LatLng> corners() const { return _corners; }
  std::vector<services::GeoPoint> outline() const;

 signals:
  void changed();

 private:
  std::optional<services::Landing> _landing;
  std::vector<shared_kernel::LatLng> _corners;
};

// The landings' outlines (deep orange, filled at 25 % unless lightweight)
// under their flags (140 × 58 above the landing's point: a flag and the
// label with the volume lying there). A label is shown whole: it wraps onto
// further lines at most 220 wide. Tapping a flag calls the tap action;
// without one the flags take no taps.
class LandingsLayer : public forestry_map::Layer {
  Q_OBJECT

 public:
  using Tap = std::function<void(const NearbyLanding&)>;
  static constexpr double kFlagWidth = 140;
  static constexpr double kFlagHeight = 58;
  static constexpr double kLabelWidth = 220;

  explicit LandingsLayer(QObject* parent = nullptr);

  void setLandings(std::vector<services::Landing> landings);
  // The landing whose outline is being redrawn: its stored outline is hidden.
  void setRedrawn(std::optional<std::string> landingId);
  void setSummaries(std::map<std::string, services::LandingSummary> summaries);
  void setTap(Tap tap);
  bool takesTaps() const { return static_cast<bool>(_tap); }

  // Every landing, oldest first, with its label.
  const std::vector<NearbyLanding>& labelled() const { return _labelled; }
  // The flag's box on the screen.
  QRectF flagBox(const services::Landing& landing, const forestry_map::Camera& camera) const;
  // A label's text in lines of at most kLabelWidth in `font` (at words
  // where it can, else anywhere), nothing left out.
  static QStringList labelLines(const QString& text, const QFont& font);
  // The outlines drawn (the landing ids, in order).
  std::vector<std::string> drawnOutlines() const;

  void paint(QPainter& painter, const forestry_map::Camera& camera) override;
  bool hitTest(const QPointF& position, const forestry_map::Camera& camera) const override;
  bool tap(const forestry_map::MapPointerEvent& event, const forestry_map::Camera& camera) override;
  std::optional<Qt::CursorShape> cursor(const QPointF& position, const forestry_map::Camera& camera) const override;

 private:
  const NearbyLanding* flagAt(const QPointF& position, const forestry_map::Camera& camera) const;

  std::vector<services::Landing> _landings;
  std::vector<NearbyLanding> _labelled;
  std::optional<std::string> _redrawn;
  std::map<std::string, services::LandingSummary> _summaries;
  Tap _tap;
  // The flag, drawn once: an icon made anew at each frame would leave a new
  // entry in the toolkit's pixmap cache each time. Kept as an image (it is
  // only ever laid into a frame): plain memory of this layer's own, tied
  // neither to the pixmap cache nor to the GUI application, so the layer
  // goes the same way whenever and wherever it is destroyed.
  QImage _flag;
};

// One running drag of a corner handle: moves the corner by each screen
// delta, on the camera the drag began with.
class CornerDrag {
 public:
  CornerDrag(LandingDraft& draft, int index, forestry_map::Camera camera);
  void update(const QPointF& delta);
  int index() const { return _index; }

 private:
  QPointer<LandingDraft> _draft;
  int _index;
  forestry_map::Camera _camera;
};

// The draft's shape (yellow: a line for two corners, an area from three)
// and a 48 × 48 handle on each corner; a handle takes the press, so
// dragging it moves its corner and never the map.
class LandingDrawLayer : public forestry_map::Layer {
  Q_OBJECT

 public:
  static constexpr double kHandle = 48;

  explicit LandingDrawLayer(LandingDraft& draft, QObject* parent = nullptr);

  void paint(QPainter& painter, const forestry_map::Camera& camera) override;
  bool hitTest(const QPointF& position, const forestry_map::Camera& camera) const override;
  bool tap(const forestry_map::MapPointerEvent& event, const forestry_map::Camera& camera) override;
  bool dragStart(const forestry_map::MapPointerEvent& event, const forestry_map::Camera& camera) override;
  // A handle follows the finger from the press on.
  bool takesPressAtOnce(const QPointF& position, const forestry_map::Camera& camera) const override {
    return hitTest(position, camera);
  }
  void dragUpdate(const forestry_map::MapPointerEvent& event, const forestry_map::Camera& camera) override;
  void dragEnd(const forestry_map::MapPointerEvent& event, const forestry_map::Camera& camera) override;
  std::optional<Qt::CursorShape> cursor(const QPointF& position, const forestry_map::Camera& camera) const override;

 private:
  std::optional<int> handleAt(const QPointF& position, const forestry_map::Camera& camera) const;

  QPointer<LandingDraft> _draft;
  std::unique_ptr<CornerDrag> _drag;
  QPointF _last;
};

// The dark bar under a drawing: the hint, Undo, Clear, Cancel and Save
// (from three corners).
class LandingDrawBar : public QFrame {
  Q_OBJECT

 public:
  LandingDrawBar(LandingDraft& draft, std::function<void()> save, std::function<void()> cancel,
                 QWidget* parent = nullptr);

  QLabel* hint() const { return _hint; }
  QPushButton* undoButton() const { return _undo; }
  QPushButton* clearButton() const { return _clear; }
  QPushButton* cancelButton() const { return _cancel; }
  QPushButton* saveButton() const { return _save; }

 private:
  void render();

  QPointer<LandingDraft> _draft;
  QLabel* _hint;
  QPushButton* _undo;
  QPushButton* _clear;
  QPushButton* _cancel;
  QPushButton* _save;
};

// The dark panel colour of the map's bars.
QColor barColour();
// A white outlined bar button, or a filled one, at least 52 high.
QPushButton* barButton(const QIcon& icon, const QString& text, bool filled);

}  // namespace ui::workspace::forwarding
