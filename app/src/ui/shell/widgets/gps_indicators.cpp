/*
 * Draws the two GPS tool buttons and keeps them in step with their sources. A source is reduced to
 * a small comparable view model, the model picks a tone, and the tone picks the theme colour the
 * icon is drawn in. The fix button listens to the device position's two signals and compares
 * models itself, while the parser button leaves the following to connectViewModel. Both keep the
 * last model drawn, from which a language change renews the wording without drawing the icon
 * again.
 */
#include "ui/shell/widgets/gps_indicators.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

#include "services/gps/device_position.h"
#include "shared_theme/app_theme.h"
#include "ui/view_model_connector.h"
#include "i18n/texts.h"
#include "ui/common/drawn_icon.h"
#include "ui/common/icon_button_name.h"

namespace ui::shell {
namespace {

using ParserKind = gps::NmeaParserState::Kind;

constexpr int kIconSize = 24;

// A satellite: a body with two solar panels, turned by 45 degrees.
QIcon satelliteIcon(const QColor& color) {
  return drawnIcon(
      color,
      [](QPainter& p, const QColor& c) {
        // Moving the origin to the middle of the 24-unit square before turning lets the shapes
        // below be laid out upright around 0, 0, and makes the turn go about the icon's centre.
        p.translate(12, 12);
        p.rotate(-45);
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawRoundedRect(QRectF(-3, -4, 6, 8), 1, 1);
        p.drawRect(QRectF(-11, -3, 6, 6));
        p.drawRect(QRectF(5, -3, 6, 6));
        p.setPen(QPen(c, 1.5));
        // The body spans -3 to 3 and the panels start 5 units out, so these two struts bridge the
        // 2-unit gaps between them.
        p.drawLine(QPointF(-5, 0), QPointF(-3, 0));
        p.drawLine(QPointF(3, 0), QPointF(5, 0));
        p.setBrush(Qt::NoBrush);
        // Qt counts arc angles in sixteenths of a degree, counterclockwise from three o'clock.
        // Starting at 200 and spanning 140 degrees ends at 340 and passes 270, so only the lower
        // curve of the ellipse is drawn, below the body.
        p.drawArc(QRectF(-4, 4, 8, 6), 200 * 16, 140 * 16);
      },
      kIconSize, 2.0);
}

// A position fix: a ring with four ticks and a dot in its middle.
QIcon fixIcon(const QColor& color) {
  return drawnIcon(
      color,
      [](QPainter& p, const QColor& c) {
        p.setPen(QPen(c, 2.0, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QPointF(12, 12), 7, 7);
        // The ring has radius 7 around 12, so its edge lies at 5 and 19; each tick runs from that
        // edge outwards to 1.5 or 22.5.
        p.drawLine(QPointF(12, 1.5), QPointF(12, 5));
        p.drawLine(QPointF(12, 19), QPointF(12, 22.5));
        p.drawLine(QPointF(1.5, 12), QPointF(5, 12));
        p.drawLine(QPointF(19, 12), QPointF(22.5, 12));
        // With the 2-unit pen still set, the dot would grow by half the pen's width, from a radius
        // of 3.5 to 4.5.
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawEllipse(QPointF(12, 12), 3.5, 3.5);
      },
      kIconSize, 2.0);
}

void styleIndicator(QToolButton& button) {
  button.setAutoRaise(true);
  button.setIconSize(QSize(kIconSize, kIconSize));
  // A press leaves the keyboard focus where it was, for instance in a field being edited.
  button.setFocusPolicy(Qt::NoFocus);
}

}  // namespace

QColor gpsIndicatorColor(GpsIndicatorTone tone) {
  const auto& c = shared_theme::AppTheme::current().colors();
  switch (tone) {
    case GpsIndicatorTone::grey:
      return c.onSurfaceVariant;
    case GpsIndicatorTone::red:
      return c.error;
    case GpsIndicatorTone::yellow:
      return c.warning;
    case GpsIndicatorTone::green:
      return c.success;
  }
  // Reached only by a value outside the enumerators. The switch has no default label, so a
  // compiler can warn when a new tone is not handled.
  return c.onSurfaceVariant;
}

// ---------------------------------------------------------------- fix indicator

GpsFixViewModel GpsFixViewModel::from(const services::DevicePosition& position) {
  return {position.paused(), position.current().has_value()};
}

GpsIndicatorTone GpsFixViewModel::tone() const {
  // Paused is asked first, so a position still held while paused shows grey and not green.
  if (paused) return GpsIndicatorTone::grey;
  return hasPosition ? GpsIndicatorTone::green : GpsIndicatorTone::red;
}

GpsFixIndicator::GpsFixIndicator(services::DevicePosition& position, QWidget* parent) : QToolButton(parent) {
  setObjectName(QStringLiteral("gpsFixIndicator"));
  styleIndicator(*this);
  // The click asks the position itself whether it is paused, not the model last drawn, and draws
  // nothing here: the new look comes back through the signals connected below. The position is
  // captured by reference, so it must outlive the button.
  connect(this, &QToolButton::clicked, this, [this, &position] {
    if (position.paused()) {
      position.resume();
    } else {
      position.pause();
    }
  });
  // Redrawn only when the paused flag changes or a position comes or goes.
  auto follow = [this, &position] { take(GpsFixViewModel::from(position)); };
  connect(&position, &services::DevicePosition::changed, this, follow);
  connect(&position, &services::DevicePosition::pausedChanged, this, follow);
  // Calls render and not take: a fresh model equals that of an unpaused source without a position,
  // so take would see no change and leave the button without an icon.
  render(GpsFixViewModel::from(position));
  i18n::relabelOnLanguageChange(this, [this] {
    nameIconButton(*this, i18n::t(_model.paused ? "gps.resumePositions" : "gps.pausePositions"));
  });
}

void GpsFixIndicator::take(const GpsFixViewModel& model) {
  // A position that merely moves keeps hasPosition true, so the models are equal and no icon is
  // drawn for it.
  if (model != _model) render(model);
}

void GpsFixIndicator::render(const GpsFixViewModel& model) {
  _model = model;
  ++_redraws;
  setIcon(satelliteIcon(gpsIndicatorColor(model.tone())));
  nameIconButton(*this, i18n::t(model.paused ? "gps.resumePositions" : "gps.pausePositions"));
}

// ---------------------------------------------------------------- parser status

NmeaParserStatusViewModel NmeaParserStatusViewModel::from(const gps::NmeaParserState& state) {
  // The message is copied only for an error. Text left in a state of another kind therefore cannot
  // make two otherwise equal models differ.
  return {state.kind, state.kind == ParserKind::error ? state.message : std::string()};
}

GpsIndicatorTone NmeaParserStatusViewModel::tone() const {
  switch (kind) {
    case ParserKind::error:
      return GpsIndicatorTone::red;
    case ParserKind::validPosition:
      return GpsIndicatorTone::green;
    case ParserKind::waitingForFix:
      return GpsIndicatorTone::yellow;
    case ParserKind::initial:
      break;
  }
  // The initial kind breaks out of the switch to this line, which also answers for a value outside
  // the enumerators. The tooltip and the name below follow the same pattern, so a new kind needs a
  // case in all three.
  return GpsIndicatorTone::grey;
}

QString NmeaParserStatusViewModel::tooltip() const {
  // These words are the same in every language of the program.
  switch (kind) {
    case ParserKind::error:
      return QStringLiteral("Error: ") + QString::fromStdString(error);
    case ParserKind::validPosition:
      return QStringLiteral("Position fixed");
    case ParserKind::waitingForFix:
      return QStringLiteral("Waiting for fix");
    case ParserKind::initial:
      break;
  }
  return QStringLiteral("No data");
}

QString NmeaParserStatusViewModel::name() const {
  switch (kind) {
    case ParserKind::error:
      return i18n::t("gps.parserError", {QString::fromStdString(error)});
    case ParserKind::validPosition:
      return i18n::t("gps.parserFixed");
    case ParserKind::waitingForFix:
      return i18n::t("gps.parserWaiting");
    case ParserKind::initial:
      break;
  }
  return i18n::t("gps.parserNoData");
}

NmeaParserStatus::NmeaParserStatus(gps::NmeaParserCubit& parser, QWidget* parent) : QToolButton(parent) {
  setObjectName(QStringLiteral("nmeaParserStatus"));
  styleIndicator(*this);
  connectViewModel<NmeaParserStatusViewModel>(parser, this, &NmeaParserStatusViewModel::from,
                                              [this](const NmeaParserStatusViewModel& model) { render(model); });
  i18n::onLanguageChange(this, [this] { setAccessibleName(_model.name()); });
}

void NmeaParserStatus::render(const NmeaParserStatusViewModel& model) {
  _model = model;
  ++_redraws;
  setIcon(fixIcon(gpsIndicatorColor(model.tone())));
  // The tool tip's words are English in every language; a screen reader
  // says the state in the program's language.
  setToolTip(model.tooltip());
  setAccessibleName(model.name());
}

QWidget* makeGpsIndicators(services::DevicePosition& position, gps::NmeaParserCubit& parser, QWidget* parent) {
  auto* strip = new QWidget(parent);
  strip->setObjectName(QStringLiteral("gpsIndicators"));
  auto* row = new QHBoxLayout(strip);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(2);
  // Both buttons are made without a parent; adding them to a layout already installed on the strip
  // makes the strip their owner. The strip in turn belongs to the given parent, or to the caller
  // when that is null.
  row->addWidget(new GpsFixIndicator(position));
  row->addWidget(new NmeaParserStatus(parser));
  return strip;
}

}  // namespace ui::shell
