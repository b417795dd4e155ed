/*
 * Lays out the mini view's single row and fills it from the store. A marking handed over by the
 * store goes to build, which sets the two fields, reads the ink level and, from its second call
 * on, restarts the sweep. The sweep is a child widget laid over the row and moved by an animation,
 * while the strip paints the ink bar itself in the margin kept free below the row. A press on the
 * handle is caught by an event filter and passed to the window service.
 */
#include "ui/shell/widgets/heads_up_display.h"

#include <algorithm>

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QToolButton>
#include <QVariantAnimation>
#include <QVBoxLayout>

#include "i18n/texts.h"
#include "ui/shell/shell_style.h"
#include "ui/shell/widgets/connection_indicator.h"
#include "ui/shell/widgets/move_head_multiple.h"
#include "ui/shell/shell_window.h"
#include "ui/view_model_connector.h"
#include "shared_theme/app_theme.h"

namespace ui::shell {

namespace {

// Used both as the row's bottom margin and as the painted bar's height. The two must stay equal,
// or the controls would cover part of the bar or leave a gap above it.
constexpr int kInkBarHeight = 5;

// A read-only field with its label above it.
QLineEdit* labelledField(QWidget* parent, QHBoxLayout* row, const char* labelId, const QString& name) {
  auto* box = new QWidget(parent);
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* label = new QLabel(box);
  QFont small = label->font();
  small = shared_theme::scaledFont(small, 0.75);
  label->setFont(small);
  auto* field = new QLineEdit(box);
  field->setObjectName(name);
  field->setReadOnly(true);
  field->setFixedSize(100, 30);
  // The theme's roomy field padding leaves no room for text in 30 pixels.
  field->setStyleSheet(QStringLiteral("QLineEdit { padding: 0px 6px; }"));
  field->setFocusPolicy(Qt::NoFocus);
  column->addWidget(label);
  column->addWidget(field);
  row->addWidget(box);
  // labelId is kept as a bare pointer and read again at a language change, so it must stay valid
  // as long as the label lives. The callers here pass string literals.
  i18n::relabelOnLanguageChange(label, [label, labelId] { label->setText(i18n::t(labelId)); });
  return field;
}

// The yellow band that sweeps across the strip; it takes no input.
class SweepBand : public QWidget {
 public:
  explicit SweepBand(QWidget* parent) : QWidget(parent) {
    // The band covers the whole strip and is raised above the controls, so presses must pass
    // through to them while it sweeps.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
  }
  void setPosition(double position) {
    _position = position;
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    const double bandWidth = width() / 4.0;
    // The band starts just outside the left edge and ends just outside the right one. On a strip
    // 400 wide it is 100 wide: position 0 gives x = -100, 0.5 gives 150, which centres it, and 1
    // gives 400.
    const double x = -bandWidth + _position * (width() + bandWidth);
    QLinearGradient gradient(x, 0, x + bandWidth, 0);
    QColor band = ShellColors::current().sweep;
    QColor clear = band;
    // The ends use the band's own colour at alpha 0, so across the gradient only the opacity
    // changes, from 0 up to 150 in the middle and back.
    clear.setAlpha(0);
    band.setAlpha(150);
    gradient.setColorAt(0, clear);
    gradient.setColorAt(0.5, band);
    gradient.setColorAt(1, clear);
    // The whole strip can be filled, because beyond its two ends the gradient goes on in the end
    // colours, which are fully transparent.
    painter.fillRect(rect(), gradient);
  }

 private:
  double _position = 0;
};

}  // namespace

HeadsUpDisplay::HeadsUpDisplay(app_state::Store& store, foundation::TimerFactory& timers, WindowService& window,
                               QWidget* parent)
    : QWidget(parent), _store(store), _window(window) {
  setObjectName(QStringLiteral("headsUpDisplay"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(4, 0, 4, kInkBarHeight);
  row->setSpacing(6);

  auto* handle = new QLabel(this);
  handle->setObjectName(QStringLiteral("dragHandle"));
  handle->setPixmap(shellIcon(IconKind::drag, ShellColors::current().muted).pixmap(24, 24));
  handle->setCursor(Qt::SizeAllCursor);
  // The whole square takes the press, not only the icon: a gloved finger's
  // target.
  handle->setMinimumSize(shared_theme::kMinimumTarget, shared_theme::kMinimumTarget);
  handle->setAlignment(Qt::AlignCenter);
  // The label receives the mouse press, not the strip, so the strip watches it through
  // eventFilter.
  handle->installEventFilter(this);
  _dragHandle = handle;
  row->addWidget(handle);
  // This stretch and the one after the two fields share the spare width, which keeps the fields
  // between the handle and the buttons.
  row->addStretch();
  _contractor = labelledField(this, row, "printer.contractor", QStringLiteral("contractorField"));
  _id = labelledField(this, row, "log.id", QStringLiteral("idField"));
  row->addStretch();
  row->addWidget(new MoveHeadMultiple(store, timers, this));
  row->addSpacing(10);
  row->addWidget(new ConnectionIndicator(store, this));
  auto* expand = new QToolButton(this);
  expand->setObjectName(QStringLiteral("expandButton"));
  expand->setAutoRaise(true);
  expand->setIcon(shellIcon(IconKind::openInFull, ShellColors::current().onSurface));
  connect(expand, &QToolButton::clicked, this, [this] { _store.dispatch(app_state::AppExpandToNormalAction{}); });
  row->addWidget(expand);

  // Not added to the row, so no layout sizes it; build gives it the strip's rectangle. The local
  // pointer keeps the type, since the member is a plain QWidget without setPosition.
  auto* band = new SweepBand(this);
  _sweep = band;
  _sweep->hide();
  _sweepAnimation = new QVariantAnimation(this);
  _sweepAnimation->setStartValue(0.0);
  _sweepAnimation->setEndValue(1.0);
  _sweepAnimation->setDuration(600);
  connect(_sweepAnimation, &QVariantAnimation::valueChanged, this,
          [band](const QVariant& value) { band->setPosition(value.toDouble()); });
  connect(_sweepAnimation, &QVariantAnimation::finished, _sweep, &QWidget::hide);

  // Connected last, because build uses the fields, the band and the animation made above.
  connectViewModel<app_state::MarkingStatePtr>(
      store, this, [](const app_state::AppState& state) { return state.printer->marking; },
      [this](const app_state::MarkingStatePtr& marking) { build(marking); });
}

void HeadsUpDisplay::build(const app_state::MarkingStatePtr& marking) {
  ++_builds;
  _contractor->setText(QString::fromStdString(marking->contractor));
  _id->setText(QString::fromStdString(marking->id));
  // The level is read here and not followed, so the bar moves only when the marking changes.
  const auto percent = viewModelNow<double>(_store, [](const app_state::AppState& state) {
    return static_cast<double>(state.persistenceState->inkCartridgeLevelInPercent);
  });
  // A level of 55 becomes 0.55, while 120 is cut to 1 and -5 raised to 0, so the painted bar can
  // neither overrun the strip nor get a negative width.
  _inkLevel = std::clamp(percent / 100.0, 0.0, 1.0);
  update();
  if (_builds >= 2) {
    // Set anew for each sweep, since the strip may have been resized since the last one.
    _sweep->setGeometry(rect());
    _sweep->show();
    _sweep->raise();
    // start() does nothing on a running animation, so a build within the 600 ms stops it first and
    // the sweep begins again from the left. Stopping midway does not emit finished, so the band
    // just shown is not hidden again.
    _sweepAnimation->stop();
    _sweepAnimation->start();
  }
}

QString HeadsUpDisplay::contractor() const { return _contractor->text(); }
QString HeadsUpDisplay::id() const { return _id->text(); }
bool HeadsUpDisplay::sweeping() const { return _sweepAnimation->state() == QAbstractAnimation::Running; }

void HeadsUpDisplay::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const auto colors = ShellColors::current();
  const QRect bar(0, height() - kInkBarHeight, width(), kInkBarHeight);
  painter.fillRect(bar, colors.selectedTile);
  // The filled width is cut to whole pixels: a level of 0.5 on a bar 401 wide fills 200. The track
  // painted before it stays visible to the right.
  painter.fillRect(QRect(bar.topLeft(), QSize(static_cast<int>(bar.width() * _inkLevel), bar.height())),
                   colors.primary);
}

bool HeadsUpDisplay::eventFilter(QObject* watched, QEvent* event) {
  if (watched == _dragHandle && event->type() == QEvent::MouseButtonPress) {
    _window.startDragging();
    // The press of any mouse button ends here and does not reach the label. Other events take the
    // base class's way.
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace ui::shell
