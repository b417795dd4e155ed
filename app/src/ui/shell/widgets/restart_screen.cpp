/*
 * Covers the host widget with a request to restart for as long as ProgramRestart reports that one
 * is needed. The constructor, the service's changed signal and a language switch all end in
 * render, which fills the texts and shows or hides the screen. Event filters on the host and on
 * the notice strip keep the screen at the host's size and cut a hole where the strip lies, so
 * notices stay visible and can be clicked. The button hands over to the service.
 */
#include "ui/shell/widgets/restart_screen.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "i18n/texts.h"
#include "shared_theme/app_spacing.h"
#include "shared_theme/app_theme.h"
#include "ui/common/record_names.h"
#include "ui/shell/shell_style.h"

namespace ui::shell {

// The host must not be null: it is the parent, gives the size and is watched for resizing. The
// notice strip may be null, and then the screen has no hole.
RestartScreen::RestartScreen(services::ProgramRestart& restart, QWidget* host, QWidget* notices)
    : QWidget(host), _restartService(restart), _notices(notices) {
  setObjectName(QStringLiteral("restartScreen"));
  // A child widget paints no background of its own by default; without this the host's content
  // would show through between the labels.
  setAutoFillBackground(true);
  const auto colors = ShellColors::current();
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, colors.surface);
  palette.setColor(QPalette::WindowText, colors.onSurface);
  setPalette(palette);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(32, 24, 32, 24);
  column->setSpacing(16);
  column->addStretch(1);
  _title = new QLabel(this);
  _title->setObjectName(QStringLiteral("restartTitle"));
  QFont titleFont = shared_theme::scaledFont(_title->font(), 1.5);
  titleFont.setBold(true);
  _title->setFont(titleFont);
  _title->setWordWrap(true);
  _title->setAlignment(Qt::AlignCenter);
  _text = new QLabel(this);
  _text->setObjectName(QStringLiteral("restartText"));
  _text->setWordWrap(true);
  _text->setAlignment(Qt::AlignCenter);
  _text->setFont(shared_theme::scaledFont(_text->font(), 1.1));
  _carried = new QLabel(this);
  _carried->setObjectName(QStringLiteral("restartCarried"));
  _carried->setWordWrap(true);
  _carried->setAlignment(Qt::AlignCenter);
  _own = new QLabel(this);
  _own->setObjectName(QStringLiteral("restartOwn"));
  _own->setWordWrap(true);
  _own->setAlignment(Qt::AlignCenter);
  _sentSince = new QLabel(this);
  _sentSince->setObjectName(QStringLiteral("restartSentSince"));
  _sentSince->setWordWrap(true);
  _sentSince->setAlignment(Qt::AlignCenter);
  _unreadable = new QLabel(this);
  _unreadable->setObjectName(QStringLiteral("restartUnreadable"));
  _unreadable->setWordWrap(true);
  _unreadable->setAlignment(Qt::AlignCenter);
  _notGoingOver = new QLabel(this);
  _notGoingOver->setObjectName(QStringLiteral("restartNotGoingOver"));
  _notGoingOver->setWordWrap(true);
  _notGoingOver->setAlignment(Qt::AlignCenter);
  _maybeSentSince = new QLabel(this);
  _maybeSentSince->setObjectName(QStringLiteral("restartMaybeSentSince"));
  _maybeSentSince->setWordWrap(true);
  _maybeSentSince->setAlignment(Qt::AlignCenter);
  // The same colour as every label of the theme: its style sheet colours
  // labels, so the screen's own text colour goes the same way.
  const QString labelCss = QStringLiteral("QLabel { color: %1; }").arg(shared_theme::cssColor(colors.onSurface));
  // The texts in a middle column at most 640 wide, each as wide as it, so
  // that a wrapped text takes the height it needs.
  auto* panel = new QWidget(this);
  panel->setMaximumWidth(640);
  auto* texts = new QVBoxLayout(panel);
  texts->setContentsMargins(0, 0, 0, 0);
  texts->setSpacing(16);
  // This order, not the order of creation above, is the order on screen: the unreadable records
  // come last.
  for (QLabel* label : {_title, _text, _carried, _own, _sentSince, _notGoingOver, _maybeSentSince, _unreadable}) {
    label->setStyleSheet(labelCss);
    texts->addWidget(label);
  }
  auto* middle = new QHBoxLayout();
  middle->addStretch(1);
  // The stretches 1, 4 and 1 give the texts about two thirds of the width until the panel reaches
  // its 640 limit; beyond that the extra width goes to the sides.
  middle->addWidget(panel, 4);
  middle->addStretch(1);
  column->addLayout(middle);
  _restart = new QPushButton(this);
  _restart->setObjectName(QStringLiteral("restartNow"));
  _restart->setIcon(shellIcon(IconKind::restart, colors.onPrimary));
  _restart->setMinimumHeight(shared_theme::kMinimumTarget + 12);
  _restart->setMinimumWidth(220);
  _restart->setDefault(true);
  _restart->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 8px;"
                                         " padding: 8px 24px; font-weight: bold; }")
                              .arg(shared_theme::cssColor(colors.primary), shared_theme::cssColor(colors.onPrimary)));
  column->addWidget(_restart, 0, Qt::AlignHCenter);
  column->addStretch(1);
  connect(_restart, &QPushButton::clicked, this, [this] {
    // Disabled before the call so that a second click cannot ask for another restart.
    _restart->setEnabled(false);
    _restartService.restartNow();
  });
  connect(&restart, &services::ProgramRestart::changed, this,
          [this](const std::optional<services::ProgramRestart::Needed>& needed) { render(needed); });
  // The screen keeps no copy of what is needed, so a language switch asks the service for it
  // again.
  i18n::relabelOnLanguageChange(this, [this] { render(_restartService.current()); });
  host->installEventFilter(this);
  if (notices) notices->installEventFilter(this);
  render(restart.current());
}

// Only watches: the base class returns false, so host and strip still handle their events
// themselves.
bool RestartScreen::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize) {
    // The host already has its new size when this event arrives. The geometry is set before the
    // hole is cut because the mask starts from this screen's own rectangle.
    setGeometry(parentWidget()->rect());
    uncoverNotices();
  } else if (watched == _notices && (event->type() == QEvent::Move || event->type() == QEvent::Resize ||
                                     event->type() == QEvent::Show || event->type() == QEvent::Hide ||
                                     event->type() == QEvent::ParentChange)) {
    uncoverNotices();
  }
  return QWidget::eventFilter(watched, event);
}

// Cuts the strip out of the screen with a widget mask: outside the mask nothing is painted and
// mouse clicks reach what lies below. isVisibleTo asks whether the strip would show if the host
// did, so the hole is right even before the window opens. The ancestor check is needed because
// mapTo works only towards a parent.
void RestartScreen::uncoverNotices() {
  QWidget* host = parentWidget();
  // The strip's place in the window; none while it waits out of sight.
  if (!_notices || !host || !_notices->isVisibleTo(host) || !host->isAncestorOf(_notices)) {
    clearMask();
    return;
  }
  // Host coordinates serve for the mask as well, since the screen starts at the host's origin. In
  // a host of 800 x 600, a strip of 800 x 40 at y 560 leaves the mask covering y 0 to 559.
  const QRect strip(_notices->mapTo(host, QPoint(0, 0)), _notices->size());
  setMask(QRegion(rect()).subtracted(QRegion(strip)));
}

void RestartScreen::render(const std::optional<services::ProgramRestart::Needed>& needed) {
  _title->setText(i18n::t("restart.title"));
  _restart->setText(i18n::t("restart.now"));
  // Each line shows only for a count above zero; with nothing needed, all of them are hidden.
  _carried->setVisible(needed && needed->carried > 0);
  _own->setVisible(needed && needed->own > 0);
  _sentSince->setVisible(needed && needed->sentSince > 0);
  _unreadable->setVisible(needed && needed->unreadable > 0);
  _notGoingOver->setVisible(needed && needed->notGoingOver > 0);
  _maybeSentSince->setVisible(needed && needed->maybeSentSince > 0);
  if (needed) {
    // An empty name in `added` selects the text about a replaced database; otherwise the text
    // names the added one.
    _text->setText(needed->added.empty()
                       ? i18n::t("restart.databaseReplaced")
                       : i18n::t("restart.databaseAdded", {QString::fromStdString(needed->added)}));
    // Texts are set for counts of zero too, which does no harm as their labels are hidden above.
    _carried->setText(i18n::tn(needed->unpaired ? "restart.carriedWaitForPairing" : "restart.carried", needed->carried));
    // Being made elsewhere outranks being unpaired: with both set, the own records get the
    // made-elsewhere text while the carried ones still get the pairing text.
    const char* own = needed->madeElsewhere ? "restart.ownMadeElsewhere"
                      : needed->unpaired    ? "restart.ownWaitForPairing"
                                            : "restart.own";
    _own->setText(i18n::tn(own, needed->own));
    _sentSince->setText(i18n::tn("restart.sentSince", needed->sentSince));
    _unreadable->setText(i18n::tn("restart.unreadable", needed->unreadable));
    _notGoingOver->setText(i18n::tn("restart.notGoingOver", needed->notGoingOver,
                                    {recordNames(needed->notGoingOverNames, needed->notGoingOver)}));
    _maybeSentSince->setText(i18n::tn("restart.maybeSentSince", needed->maybeSentSince));
  }
  if (!needed) {
    hide();
    return;
  }
  // The host may have got its size before the filter was installed, so the size is taken here as
  // well. Geometry and hole are set before show so that the screen never appears at an old size or
  // over the notices.
  setGeometry(parentWidget()->rect());
  uncoverNotices();
  show();
  // Puts the screen above the host's other children, including those added since it was made.
  raise();
  // Covering a widget does not take its keyboard focus, so without this key presses would still go
  // to the control underneath.
  _restart->setFocus();
}

}  // namespace ui::shell
