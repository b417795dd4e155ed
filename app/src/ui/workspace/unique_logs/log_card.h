#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include <QColor>

#include <QPointF>
#include <QSizeF>
#include <QWidget>

#include "services/unique_logs/unique_logs_bloc.h"
#include "ui/workspace/unique_logs/log_silhouette.h"

class QPainter;

namespace ui::workspace {

// One unique log as a card: its number in a ring of its findability colour,
// its species and the metres to its pile, a push-pin when it is the held
// log (then also a white border), and its silhouette with figures. The
// tooltip says what sets it apart; a tap hands the log to the tap callback.
class LogCard : public QWidget {
  Q_OBJECT

 public:
  using Tap = std::function<void(const services::UniqueLog&)>;
  using MetresToPile = std::function<std::optional<std::int64_t>(const services::UniqueLog&)>;

  static constexpr double kWidth = 212;
  static constexpr double kHeight = 122;
  static constexpr double kRadius = 8;
  static constexpr double kPaddingAcross = 12;
  static constexpr double kPaddingDown = 9;
  static constexpr double kBadge = 24;
  static constexpr double kPin = 18;
  static constexpr double kSilhouetteWidth = 188;
  static constexpr double kSilhouetteHeight = 74;
  static constexpr double kFigureFontSize = 14;

  static constexpr double kJoinedBadge = 20;

  // A card that found no free place and joined this one: its number in a
  // small ring of its findability colour after this card's number.
  struct Joined {
    int number = 1;
    QRgb colour = 0;
    friend bool operator==(const Joined&, const Joined&) = default;
  };

  struct Content {
    services::UniqueLog log{};
    int number = 1;  // 1 for the first card
    bool held = false;
    std::optional<std::int64_t> metresToPile{};
    std::vector<Joined> joined{};

    friend bool operator==(const Content&, const Content&) = default;
  };

  // What a card's body shows, and nothing else: the log, its findability,
  // the medians of its comparison, its number and whether it is held. A
  // body equal to one drawn before looks the same.
  struct Body {
    shared_kernel::Log log{};
    int findability = 0;
    std::optional<std::int64_t> medianLength{};
    std::optional<std::int64_t> medianButt{};
    std::optional<std::int64_t> medianTop{};
    int number = 1;
    bool held = false;

    friend bool operator==(const Body&, const Body&) = default;
  };
  static Body bodyOf(const Content& content);

  // `held` when the log is the held one, compared by the log's id.
  static bool isHeld(const services::UniqueLog& log, const std::optional<services::UniqueLog>& held);

  // Draws the card with its top-left corner at `topLeft`: its body (all but
  // the headline, which the metres to the pile do not change) and its
  // headline, which do not overlap.
  static void paintCard(QPainter& painter, const QPointF& topLeft, const Content& content);
  static void paintBody(QPainter& painter, const QPointF& topLeft, const Content& content);
  // What a body reads from the program (its fonts, the theme, the language),
  // read on the UI thread; with it a body can be drawn on any thread.
  struct Look {
    QFont badge;
    LogSilhouette::Look silhouette;
  };
  static Look lookOf(const Content& content);
  static void paintBody(QPainter& painter, const QPointF& topLeft, const Content& content, const Look& look);
  // The headline, after the numbers of the joined cards.
  static void paintHeadline(QPainter& painter, const QPointF& topLeft, const Content& content);
  // "Spruce · 23 m": the species and the metres to the pile, each when known.
  static QString headline(const Content& content);
  // Where the silhouette lies on a card at (0, 0).
  static QRectF silhouetteRect();

  LogCard(Content content, Tap tap, QWidget* parent = nullptr);

  const Content& content() const { return _content; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  Content _content;
  Tap _tap;
  bool _pressed = false;
};

}  // namespace ui::workspace
